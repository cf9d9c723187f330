// Manage, folder management: create a folder, delete one with its documents, move every
// document of one folder into another.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: manage.screenName
    title: manage.status_text

    Manage {
        id: manage
        objectName: "Manage"
        app: Quarvel
        screenData: page.screenData
        onScrollToBottomRequested: page.scrollToBottom()
        onNameInputFocusRequested: newFolderName.forceActiveFocus()
        onNameInputCleared: newFolderName.text = ""
    }

    // Up to ten passes: lay the list out, and scroll by what is left to its end.
    function scrollToBottom() {
        for (let pass = 0; pass < 10; ++pass) {
            galleryList.forceLayout()
            const distance = Math.max(0, galleryList.contentHeight + galleryList.originY - galleryList.height
                                      - galleryList.contentY)
            if (distance <= 0)
                break
            galleryList.contentY += distance
        }
    }

    component SlidePopup: Popup {
        id: pop
        parent: Overlay.overlay
        width: page.width * 0.9
        x: (page.width - width) / 2
        y: (parent ? parent.height - height : 0) / 2
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: manage.paddingSize * 3
        background: Rectangle {
            color: "#FFFFFF"
            radius: manage.paddingSize * 1.5
            border.color: "#E0E4E7"
        }
        enter: Transition {
            NumberAnimation { property: "x"; from: page.width; to: (page.width - pop.width) / 2; duration: 250; easing.type: Easing.OutCubic }
        }
        exit: Transition {}
    }

    component FolderSpinner: Tumbler {
        visibleItemCount: 3
        wrap: false
        model: manage.Folder_category
        background: MySpinnerListRenderer {}
        delegate: Label {
            required property string name
            required property int index
            text: name
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.bold: Tumbler.tumbler.currentIndex === index
            opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2 + 0.5)
        }
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: manage.cmd_home()
        }
    ]
    actionContent: [
        BusyIndicator {
            objectName: "myBusyIndicator"
            height: Quarvel.actionBarHeight
            width: height
            running: manage.myBusyIndicator
            visible: running
        }
    ]
    titleContent: [
        Label {
            objectName: "status_text"
            width: page.width * 0.6
            height: Quarvel.actionBarHeight
            text: manage.status_text
            // The bar is dark: the status colours sit on a light plate.
            color: manage.status_text_color
            font.family: Quarvel.DISCOTrue
            font.pixelSize: page.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            background: Rectangle {
                color: "#F9F9F9"
                radius: manage.paddingSize
                anchors.fill: parent
                anchors.margins: manage.paddingSize * 2
            }
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: manage.paddingSize * 2
        spacing: manage.paddingSize * 2

        ListView {
            id: galleryList
            objectName: "galleryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: manage.Folder_category
            delegate: ManageFolderItemRenderer {
                dateIcon: manage.date_icon
                selected: index === manage.galleryList_index
                onClicked: manage.selectFolder(index)
            }
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        ButtonSkin {
            objectName: "DeleteButton"
            Layout.fillWidth: true
            text: "Delete folder"
            enabled: manage.DeleteButton_enabled
            onClicked: manage.DeleteFolder_Fun()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: manage.paddingSize * 2
            TextField {
                id: newFolderName
                objectName: "NewFolder_Name"
                Layout.fillWidth: true
                placeholderText: "New folder name"
                selectByMouse: true
                onAccepted: focus = false
            }
            ButtonSkin {
                objectName: "NewButton"
                text: "New folder"
                onClicked: manage.NewFolder_Fun(newFolderName.text)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: manage.paddingSize * 2
            FolderSpinner {
                objectName: "FolderListA"
                Layout.fillWidth: true
                Layout.preferredHeight: page.font.pixelSize * 4.5
                currentIndex: manage.FolderListA_index
                onCurrentIndexChanged: if (currentIndex !== manage.FolderListA_index) manage.FolderListA_index = currentIndex
            }
            Label {
                text: "\u2192"
                color: "#444444"
            }
            FolderSpinner {
                objectName: "FolderListB"
                Layout.fillWidth: true
                Layout.preferredHeight: page.font.pixelSize * 4.5
                currentIndex: manage.FolderListB_index
                onCurrentIndexChanged: if (currentIndex !== manage.FolderListB_index) manage.FolderListB_index = currentIndex
            }
        }
        ButtonSkin {
            objectName: "cmd_move"
            Layout.fillWidth: true
            text: "Move documents"
            onClicked: manage.MoveFilesFun()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: manage.paddingSize * 2
            ButtonSkin {
                objectName: "cmd_home"
                Layout.fillWidth: true
                iconPath: "Back.png"
                text: "Home"
                onClicked: manage.cmd_home()
            }
            ButtonSkin {
                objectName: "cmd_documents"
                Layout.fillWidth: true
                iconPath: "Documents.png"
                text: "Documents"
                onClicked: manage.cmd_documents()
            }
        }
    }

    SlidePopup {
        objectName: "PopMove"
        visible: manage.PopMove_open
        contentItem: ColumnLayout {
            spacing: manage.paddingSize * 2
            Label {
                objectName: "lb_PopMove_note"
                Layout.fillWidth: true
                text: manage.lb_PopMove_note
                color: "#2B3640"
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: manage.paddingSize * 2
                ButtonSkin {
                    objectName: "cmd_move_ok"
                    Layout.fillWidth: true
                    text: "Move"
                    onClicked: manage.MoveFilesConfirm()
                }
                ButtonSkin {
                    objectName: "cmd_move_cancel"
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: manage.MoveFilesCancel()
                }
            }
        }
    }

    SlidePopup {
        objectName: "PopDelete"
        visible: manage.PopDelete_open
        contentItem: ColumnLayout {
            spacing: manage.paddingSize * 2
            Label {
                objectName: "lb_Delete_note"
                Layout.fillWidth: true
                text: manage.lb_Delete_note
                color: "#2B3640"
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: manage.paddingSize * 2
                ButtonSkin {
                    objectName: "cmd_delete_ok"
                    Layout.fillWidth: true
                    text: "Delete"
                    onClicked: manage.DeleteFolderConfirm()
                }
                ButtonSkin {
                    objectName: "cmd_delete_cancel"
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: manage.DeleteFolderCancel()
                }
            }
        }
    }
}
