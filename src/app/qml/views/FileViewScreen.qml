// FileView, the document viewer: the pages, swiped through, the name, the tools (rename,
// delete) and the hand-off of the PDF.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: fileView.screenName
    title: fileView.document.File_Name

    FileView {
        id: fileView
        objectName: "FileView"
        app: Quarvel
        screenData: page.screenData
    }

    // A pop-up shown in place, sliding in from the right edge.
    component SlidePopup: Popup {
        id: pop
        parent: Overlay.overlay
        width: page.width * 0.9
        x: (page.width - width) / 2
        y: (parent ? parent.height - height : 0) / 2
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: fileView.paddingSize * 3
        background: Rectangle {
            color: "#FFFFFF"
            radius: fileView.paddingSize * 1.5
            border.color: "#E0E4E7"
        }
        enter: Transition {
            NumberAnimation { property: "x"; from: page.width; to: (page.width - pop.width) / 2; duration: 250; easing.type: Easing.OutCubic }
        }
        exit: Transition {}
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: fileView.BackBtn()
        }
    ]
    actionContent: [
        BusyIndicator {
            objectName: "myBusyIndicator"
            height: Quarvel.actionBarHeight
            width: height
            running: fileView.myBusyIndicator
            visible: running
        }
    ]
    titleContent: [
        Label {
            objectName: "lb_title"
            width: page.width * 0.6
            height: Quarvel.actionBarHeight
            text: fileView.lb_title
            color: fileView.lb_title_color
            font.family: Quarvel.DISCOTrue
            font.pixelSize: page.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            // The bar is dark: a status colour sits on a light plate.
            leftPadding: plate.visible ? fileView.paddingSize * 2 : 0
            background: Rectangle {
                id: plate
                visible: fileView.lb_title_color !== "#FFFFFF"
                color: "#F9F9F9"
                radius: fileView.paddingSize
                anchors.fill: parent
                anchors.topMargin: fileView.paddingSize * 2
                anchors.bottomMargin: fileView.paddingSize * 2
            }
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: fileView.paddingSize * 2
        spacing: fileView.paddingSize * 2

        Item {
            id: hgPhoto
            objectName: "HG_Photo"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The pages side by side, one at a time: a swipe snaps to the next or the
            // previous one. The controller keeps the pictures of the page shown and of its
            // neighbours; a page whose picture is not in yet stays blank.
            ListView {
                id: pagesView
                objectName: "PagesView"
                anchors.fill: parent
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 250
                interactive: count > 1
                clip: true
                cacheBuffer: 0
                model: fileView.Pages
                onCurrentIndexChanged: fileView.showPage(currentIndex)
                // Pages are decoded no larger than this view shows them.
                readonly property size viewPixels: Qt.size(Math.ceil(width * Screen.devicePixelRatio),
                                                           Math.ceil(height * Screen.devicePixelRatio))
                onViewPixelsChanged: fileView.Pages.setViewSize(viewPixels.width, viewPixels.height)
                Component.onCompleted: fileView.Pages.setViewSize(viewPixels.width, viewPixels.height)
                delegate: Item {
                    id: pageItem
                    required property int index
                    required property var pageImage
                    width: pagesView.width
                    height: pagesView.height
                    PictureItem {
                        objectName: pageItem.index === 0 ? "ThisPhoto" : "PagePhoto"
                        width: parent.width
                        height: parent.height * (pageItem.index === 0 ? fileView.ThisPhoto_heightShare : 1)
                        image: pageItem.pageImage
                    }
                }
            }
            Label {
                objectName: "lb_page"
                visible: fileView.pageCount > 1
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: fileView.paddingSize
                text: fileView.lb_page
                color: "#FFFFFF"
                padding: fileView.paddingSize
                leftPadding: fileView.paddingSize * 2
                rightPadding: fileView.paddingSize * 2
                background: Rectangle {
                    color: "#99000000"
                    radius: height / 2
                }
            }
            Label {
                objectName: "lb_Preview"
                // It stands for the first page: not over the others.
                visible: fileView.lb_Preview_shown && pagesView.currentIndex === 0
                anchors.fill: parent
                text: fileView.lb_Preview
                font.pixelSize: fileView.lb_Preview_fontSize > 0 ? fileView.lb_Preview_fontSize : page.font.pixelSize
                color: "#666666"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: fileView.paddingSize * 2
            ButtonSkin {
                objectName: "cmd_pdf"
                Layout.fillWidth: true
                iconPath: "Documents.png"
                text: "Open PDF"
                enabled: fileView.cmd_pdf_enabled
                onClicked: fileView.PopPDFToolBarOpen()
            }
            ButtonSkin {
                objectName: "cmd_tools"
                Layout.fillWidth: true
                iconPath: "Settings.png"
                text: "Tools"
                onClicked: fileView.PopToolBarOpen()
            }
        }
    }

    SlidePopup {
        objectName: "PopToolBar"
        visible: fileView.PopToolBar_open
        contentItem: ColumnLayout {
            spacing: fileView.paddingSize * 2
            Label {
                objectName: "PopToolBar_lb_name"
                Layout.fillWidth: true
                text: fileView.PopToolBar_lb_name
                color: "#2B3640"
                font.bold: true
                elide: Text.ElideRight
            }
            ButtonSkin {
                objectName: "cmd_rename"
                Layout.fillWidth: true
                text: "Rename"
                onClicked: fileView.EditFile()
            }
            ButtonSkin {
                objectName: "cmd_delete"
                Layout.fillWidth: true
                text: "Delete"
                onClicked: fileView.DeleteFile()
            }
            ButtonSkin {
                objectName: "cmd_pages"
                Layout.fillWidth: true
                text: "Pages"
                enabled: fileView.cmd_pdf_enabled
                onClicked: {
                    fileView.PopToolBarClose()
                    Quarvel.pushScreen("PageManager", { "document": fileView.document })
                }
            }
            ButtonSkin {
                objectName: "cmd_export"
                Layout.fillWidth: true
                text: "Export…"
                enabled: fileView.cmd_pdf_enabled
                onClicked: {
                    fileView.PopToolBarClose()
                    exportDialog.open()
                }
            }
            ButtonSkin {
                objectName: "cmd_share_pdf"
                Layout.fillWidth: true
                text: "Share"
                enabled: fileView.cmd_pdf_enabled
                onClicked: fileView.cmd_share()
            }
            ButtonSkin {
                objectName: "cmd_tools_close"
                Layout.fillWidth: true
                text: "Close"
                onClicked: fileView.PopToolBarClose()
            }
        }
    }

    SlidePopup {
        id: popEditFile
        objectName: "PopEditFile"
        visible: fileView.PopEditFile_open
        onAboutToShow: nameInput.text = fileView.File_name_input
        contentItem: ColumnLayout {
            spacing: fileView.paddingSize * 2
            TextField {
                id: nameInput
                objectName: "File_name_input"
                Layout.fillWidth: true
                selectByMouse: true
                // Enter only closes the keyboard.
                onAccepted: focus = false
            }
            Label {
                objectName: "lb_Completion"
                Layout.fillWidth: true
                text: fileView.lb_Completion
                color: fileView.lb_Completion_color
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: fileView.paddingSize * 2
                ButtonSkin {
                    objectName: "cmd_rename_ok"
                    Layout.fillWidth: true
                    text: "Rename"
                    onClicked: fileView.EditFileConfirm(nameInput.text)
                }
                ButtonSkin {
                    objectName: "cmd_rename_cancel"
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: fileView.EditFileCancel()
                }
            }
        }
        Connections {
            target: fileView
            function onNameInputFocusRequested() { nameInput.forceActiveFocus() }
        }
    }

    SlidePopup {
        objectName: "PopDelete"
        visible: fileView.PopDelete_open
        contentItem: ColumnLayout {
            spacing: fileView.paddingSize * 2
            Label {
                objectName: "lb_Delete_note"
                Layout.fillWidth: true
                text: fileView.lb_Delete_note
                color: "#2B3640"
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: fileView.paddingSize * 2
                ButtonSkin {
                    objectName: "cmd_delete_ok"
                    Layout.fillWidth: true
                    text: "Delete"
                    onClicked: fileView.DeleteFileConfirm()
                }
                ButtonSkin {
                    objectName: "cmd_delete_cancel"
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: fileView.DeleteFileCancel()
                }
            }
        }
    }

    ExportDialog {
        id: exportDialog
        document: fileView.document
    }
}
