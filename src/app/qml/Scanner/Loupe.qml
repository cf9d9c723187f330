// The magnifier shown while a corner is dragged: a circle with the picture around `centre`
// enlarged `zoom` times and a cross-hair on that point. It samples `source` as shown on the
// screen. The circle is cut by four square clips turned by 22.5° each (a 16-sided polygon
// a hair larger than the circle); the rim covers what the polygon leaves over.
import QtQuick

Item {
    id: loupe
    required property Item source
    property point centre: Qt.point(0, 0)   // in source's coordinates
    property real zoom: 2.5
    property real diameter: 100              // of the picture circle
    property real rimWidth: 3

    width: diameter + 2 * rimWidth
    height: width

    Item {
        width: loupe.diameter
        height: width
        anchors.centerIn: parent
        clip: true
        Item {
            anchors.fill: parent
            rotation: 22.5
            clip: true
            Item {
                anchors.fill: parent
                rotation: 22.5
                clip: true
                Item {
                    anchors.fill: parent
                    rotation: 22.5
                    clip: true
                    Item {
                        id: lens
                        anchors.fill: parent
                        rotation: -67.5

                        Rectangle {
                            anchors.fill: parent
                            color: "#606060"
                        }
                        ShaderEffectSource {
                            objectName: "loupeView"
                            anchors.fill: parent
                            sourceItem: loupe.source
                            readonly property real side: loupe.diameter / loupe.zoom
                            sourceRect: Qt.rect(loupe.centre.x - side / 2, loupe.centre.y - side / 2, side, side)
                            smooth: true
                        }
                        Rectangle {
                            width: Math.max(1, loupe.rimWidth / 2)
                            height: parent.height
                            x: (parent.width - width) / 2
                            color: "#E53935"
                        }
                        Rectangle {
                            width: parent.width
                            height: Math.max(1, loupe.rimWidth / 2)
                            y: (parent.height - height) / 2
                            color: "#E53935"
                        }
                    }
                }
            }
        }
    }
    // The polygon reaches 1/cos(11.25°) of the radius, 2 % beyond the circle.
    Rectangle {
        anchors.centerIn: parent
        width: loupe.diameter + loupe.rimWidth
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "#FFFFFF"
        border.width: loupe.rimWidth
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: "#607D8B"
        border.width: 1
    }
}
