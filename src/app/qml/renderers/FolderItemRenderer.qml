// FolderItemRenderer: a folder row of the folders screen: icon, name, share bar, size and
// the forward arrow. A fifth of the stage height; slides in from the left.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ItemDelegate {
    id: row
    objectName: "FolderItemRenderer"
    required property int index
    // The row's roles (some start with a capital, which QML property names may not).
    required property var model
    property url dateIcon
    property url goIcon
    property int titleFontSize: font.pixelSize
    readonly property int gap: Math.max(4, Math.floor(height / 12))

    width: ListView.view ? ListView.view.width : implicitWidth
    height: model.AppHeight > 100 ? model.AppHeight / 5 : implicitHeight
    padding: 0
    clip: true

    background: Rectangle {
        color: row.down ? "#E8ECEF" : "#FFFFFF"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#E0E4E7"
        }
    }

    contentItem: Item {
        Item {
            id: frame
            width: parent.width
            height: parent.height
            NumberAnimation on x {
                from: -2 * row.width
                to: 0
                duration: 300
                easing.type: Easing.OutCubic
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: row.gap * 2
                anchors.rightMargin: row.gap * 2
                spacing: row.gap * 2

                Image {
                    objectName: "date_icon"
                    source: row.dateIcon
                    Layout.preferredHeight: Math.min(implicitHeight, row.height * 0.6)
                    Layout.preferredWidth: Layout.preferredHeight
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: row.gap
                    Label {
                        objectName: "lb_Title"
                        Layout.fillWidth: true
                        text: row.model.name
                        font.pixelSize: row.titleFontSize
                        color: "#2B3640"
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: row.gap * 2
                        ProgressBar {
                            objectName: "Used_ProgressBar"
                            Layout.fillWidth: true
                            from: 0
                            to: 100
                            value: row.model.share
                        }
                        Label {
                            objectName: "Used_lb_Progress"
                            text: row.model.sizeText
                            color: "#666666"
                        }
                    }
                }
                Image {
                    objectName: "go_icon"
                    source: row.goIcon
                    Layout.preferredHeight: Math.min(implicitHeight, row.height * 0.4)
                    Layout.preferredWidth: Layout.preferredHeight
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }
}
