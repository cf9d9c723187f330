// DocumentItemRenderer: a document row of the document list: icon, name, date, kind,
// resolution, size, page count and the forward arrow. A quarter of the stage height;
// slides in from the right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ItemDelegate {
    id: row
    objectName: "DocumentItemRenderer"
    required property int index
    // The row's roles (some start with a capital, which QML property names may not).
    required property var model
    property url dateIcon
    property url goIcon
    property int titleFontSize: font.pixelSize
    property int smallFontSize: font.pixelSize
    readonly property int gap: Math.max(4, Math.floor(height / 16))

    width: ListView.view ? ListView.view.width : implicitWidth
    height: model.AppHeight > 100 ? model.AppHeight / 4 : implicitHeight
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
                from: 2 * row.width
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
                    Layout.preferredHeight: Math.min(implicitHeight, row.height * 0.45)
                    Layout.preferredWidth: Layout.preferredHeight
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: row.gap / 2
                    Label {
                        objectName: "lb_Title"
                        Layout.fillWidth: true
                        text: row.model.File_Name
                        font.pixelSize: row.titleFontSize
                        color: "#2B3640"
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "lb_date"
                        Layout.fillWidth: true
                        text: row.model.lb_date
                        font.pixelSize: row.smallFontSize
                        color: "#666666"
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: row.gap * 2
                        Label {
                            objectName: "lb_Type"
                            text: row.model.lb_Type
                            color: "#00897B"
                        }
                        Label {
                            objectName: "lb_Quality"
                            text: row.model.lb_Quality
                            font.pixelSize: row.smallFontSize
                            color: "#666666"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: row.gap * 2
                        Label {
                            objectName: "lb_Size"
                            text: row.model.lb_Size
                            font.pixelSize: row.smallFontSize
                            color: "#666666"
                        }
                        Label {
                            objectName: "lb_format"
                            text: row.model.lb_format
                            color: "#666666"
                        }
                    }
                }
                Image {
                    objectName: "go_icon"
                    source: row.goIcon
                    Layout.preferredHeight: Math.min(implicitHeight, row.height * 0.3)
                    Layout.preferredWidth: Layout.preferredHeight
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }
}
