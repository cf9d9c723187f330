// DocumentItemRenderer: a document row of the document list: the first page's thumbnail (or
// the icon where there is none), name, date, kind, resolution, size, page count and the
// forward arrow. A quarter of the stage height;
// slides in from the right. A small mark shows while the document's text is being
// recognised; a search result has the words around the match under the row.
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
    // Styled text with the matched words in bold; empty in the document list.
    property string snippet: ""
    readonly property bool textPending: Quarvel.recognition.pendingIds.indexOf(model.File_ID) >= 0
    readonly property real rowHeight: model.AppHeight > 100 ? model.AppHeight / 4 : implicitHeight
    readonly property int gap: Math.max(4, Math.floor(rowHeight / 16))

    width: ListView.view ? ListView.view.width : implicitWidth
    height: rowHeight + (snippet.length > 0 ? snippetLabel.implicitHeight + gap : 0)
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
                id: rowContent
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: row.rowHeight
                anchors.leftMargin: row.gap * 2
                anchors.rightMargin: row.gap * 2
                spacing: row.gap * 2

                // The first page's thumbnail; the icon until it is there, and where none
                // can be made.
                Item {
                    Layout.preferredHeight: row.rowHeight * 0.8
                    Layout.preferredWidth: Layout.preferredHeight * 0.75
                    Layout.alignment: Qt.AlignVCenter
                    DocumentThumbnail {
                        id: thumbnail
                        app: Quarvel
                        jpgName: row.model.File_JPG
                    }
                    PictureItem {
                        objectName: "thumbnail"
                        visible: thumbnail.ready
                        anchors.fill: parent
                        image: thumbnail.image
                        // A thin frame around the page, which is mostly white like the row.
                        Rectangle {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, parent.height * thumbnail.aspect) + 2
                            height: Math.min(parent.height, parent.width / thumbnail.aspect) + 2
                            color: "transparent"
                            border.color: "#C8CED3"
                        }
                    }
                    Image {
                        id: icon
                        objectName: "date_icon"
                        visible: !thumbnail.ready
                        source: row.dateIcon
                        anchors.centerIn: parent
                        height: Math.min(implicitHeight, row.height * 0.45)
                        width: height
                        fillMode: Image.PreserveAspectFit
                    }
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
                        BusyIndicator {
                            objectName: "textPending"
                            visible: row.textPending
                            running: visible
                            Layout.preferredHeight: row.smallFontSize * 1.5
                            Layout.preferredWidth: Layout.preferredHeight
                            padding: 0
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

            Label {
                id: snippetLabel
                objectName: "lb_snippet"
                visible: row.snippet.length > 0
                anchors.top: rowContent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: row.gap * 2
                anchors.rightMargin: row.gap * 2
                text: row.snippet
                textFormat: Text.StyledText
                font.pixelSize: row.smallFontSize
                color: "#444444"
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }
}
