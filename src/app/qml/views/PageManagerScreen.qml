// PageManager: a document's pages as a grid of thumbnails. A page is dragged to its new
// place, turned or deleted with the buttons under it; "Add pages" scans more. Done writes it
// all at once; Cancel and the back button leave the document as it was.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: pageManager.screenName
    title: pageManager.documentName

    PageManager {
        id: pageManager
        objectName: "PageManager"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: pageManager.cancel()
        }
    ]
    actionContent: [
        BusyIndicator {
            objectName: "myBusyIndicator"
            height: Quarvel.actionBarHeight
            width: height
            running: pageManager.busy
            visible: running
        }
    ]
    titleContent: [
        Label {
            objectName: "lb_title"
            width: page.width * 0.6
            height: Quarvel.actionBarHeight
            text: pageManager.documentName
            color: "#FFFFFF"
            font.family: Quarvel.DISCOTrue
            font.pixelSize: page.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: pageManager.paddingSize * 2
        spacing: pageManager.paddingSize * 2

        Label {
            objectName: "lb_status"
            Layout.fillWidth: true
            visible: text.length > 0
            text: pageManager.status
            color: pageManager.statusColor
            wrapMode: Text.Wrap
        }

        GridView {
            id: grid
            objectName: "PageGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: Math.floor(width / Math.max(pageManager.columns, 1))
            cellHeight: Math.floor(cellWidth * 1.45)
            model: pageManager.pages
            // The pages move out of the way while one is dragged over them.
            move: Transition { NumberAnimation { properties: "x,y"; duration: 150 } }
            displaced: Transition { NumberAnimation { properties: "x,y"; duration: 150 } }

            delegate: Item {
                id: cell
                objectName: "PageTile"
                required property int index
                required property string label
                required property int pageRotation
                required property var thumbnail
                required property bool loaded
                required property bool added
                width: grid.cellWidth
                height: grid.cellHeight

                MouseArea {
                    id: dragArea
                    objectName: "PageDragArea"
                    anchors.fill: parent
                    drag.target: tile
                    drag.smoothed: false
                }

                DropArea {
                    anchors.fill: parent
                    keys: ["quarvel-page"]
                    onEntered: (drag) => {
                        if (drag.source && drag.source.row !== cell.index)
                            pageManager.movePage(drag.source.row, cell.index)
                    }
                }

                Rectangle {
                    id: tile
                    property int row: cell.index
                    width: cell.width - pageManager.paddingSize * 2
                    height: cell.height - pageManager.paddingSize * 2
                    anchors.horizontalCenter: cell.horizontalCenter
                    anchors.verticalCenter: cell.verticalCenter
                    color: "#FFFFFF"
                    radius: pageManager.paddingSize
                    border.color: dragArea.drag.active ? "#3F7FBF" : (cell.added ? "#6FAF6F" : "#D0D6DB")
                    border.width: dragArea.drag.active ? 3 : 1
                    Drag.active: dragArea.drag.active
                    Drag.source: tile
                    Drag.keys: ["quarvel-page"]
                    Drag.hotSpot.x: width / 2
                    Drag.hotSpot.y: height / 2
                    states: State {
                        when: tile.Drag.active
                        ParentChange { target: tile; parent: grid }
                        AnchorChanges {
                            target: tile
                            anchors.horizontalCenter: undefined
                            anchors.verticalCenter: undefined
                        }
                        PropertyChanges { target: tile; z: 10 }
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: pageManager.paddingSize
                        spacing: pageManager.paddingSize

                        Item {
                            id: picArea
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            readonly property bool sideways: cell.pageRotation === 90 || cell.pageRotation === 270
                            PictureItem {
                                objectName: "PageThumbnail"
                                anchors.centerIn: parent
                                // Turned a quarter, the picture fits the area the other way round.
                                width: picArea.sideways ? picArea.height : picArea.width
                                height: picArea.sideways ? picArea.width : picArea.height
                                rotation: cell.pageRotation
                                image: cell.thumbnail
                            }
                            BusyIndicator {
                                anchors.centerIn: parent
                                running: !cell.loaded
                                visible: running
                            }
                        }
                        Label {
                            objectName: "lb_page_number"
                            Layout.fillWidth: true
                            text: cell.added ? cell.label + " (new)" : cell.label
                            horizontalAlignment: Text.AlignHCenter
                            color: "#2B3640"
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: pageManager.paddingSize
                            ButtonSkin {
                                objectName: "cmd_turn_left"
                                Layout.fillWidth: true
                                iconPath: "Rotate_Left.png"
                                onClicked: pageManager.turnLeft(cell.index)
                            }
                            ButtonSkin {
                                objectName: "cmd_turn_right"
                                Layout.fillWidth: true
                                iconPath: "Rotate_Right.png"
                                onClicked: pageManager.turnRight(cell.index)
                            }
                            ButtonSkin {
                                objectName: "cmd_delete_page"
                                Layout.fillWidth: true
                                iconPath: "Delete_Page.png"
                                enabled: pageManager.pageCount > 1
                                onClicked: pageManager.deletePage(cell.index)
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: pageManager.paddingSize * 2
            ButtonSkin {
                objectName: "cmd_add_pages"
                Layout.fillWidth: true
                iconPath: "Add_Page.png"
                text: "Add pages"
                enabled: pageManager.loaded && !pageManager.busy
                onClicked: pageManager.addPages()
            }
            ButtonSkin {
                objectName: "cmd_pages_cancel"
                Layout.fillWidth: true
                text: "Cancel"
                onClicked: pageManager.cancel()
            }
            ButtonSkin {
                objectName: "cmd_pages_done"
                Layout.fillWidth: true
                iconPath: "Save.png"
                text: "Done"
                enabled: pageManager.loaded
                onClicked: pageManager.done()
            }
        }
    }

    Popup {
        id: popDelete
        objectName: "PopDeletePage"
        parent: Overlay.overlay
        width: page.width * 0.9
        x: (page.width - width) / 2
        y: (parent ? parent.height - height : 0) / 2
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: pageManager.PopDeletePage_open
        padding: pageManager.paddingSize * 3
        background: Rectangle {
            color: "#FFFFFF"
            radius: pageManager.paddingSize * 1.5
            border.color: "#E0E4E7"
        }
        contentItem: ColumnLayout {
            spacing: pageManager.paddingSize * 2
            Label {
                objectName: "lb_DeletePage_note"
                Layout.fillWidth: true
                text: pageManager.lb_DeletePage_note
                color: "#2B3640"
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: pageManager.paddingSize * 2
                ButtonSkin {
                    objectName: "cmd_delete_page_ok"
                    Layout.fillWidth: true
                    text: "Delete"
                    onClicked: pageManager.deletePageConfirm()
                }
                ButtonSkin {
                    objectName: "cmd_delete_page_cancel"
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: pageManager.deletePageCancel()
                }
            }
        }
    }
}
