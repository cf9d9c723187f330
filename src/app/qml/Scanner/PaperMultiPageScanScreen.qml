// The multi-page scan screen: the stored pages in PhotoList, the canvas of the page in the
// editor, Add Page / Save Page, the colour and save buttons, and PopNewPage. Behaviour lives
// in PaperMultiPageScan.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: scan.screenName

    PaperMultiPageScan {
        id: scan
        objectName: "PaperMultiPageScan"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "BackBtn"
            iconPath: "Back.png"
            onClicked: scan.BackBtn()
        }
    ]
    titleContent: [
        StatusTitle {
            width: Math.min(implicitWidth, page.width - 2 * (Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56) - 4 * Quarvel.skinPaddingSize)
            text: scan.status_text
            textColor: scan.status_color
        }
    ]
    actionContent: [
        Item {
            implicitWidth: Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56
            implicitHeight: implicitWidth
            BusyIndicator {
                objectName: "myBusyIndicator"
                anchors.centerIn: parent
                width: parent.width * 0.7
                height: width
                running: scan.myBusyIndicator
                visible: scan.myBusyIndicator
                Material.accent: "#FFFFFF"
            }
        }
    ]

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.margins: scan.paddingSize * 2
        spacing: scan.paddingSize
        visible: !corners.active

        CanvasView {
            ctrl: scan
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
        }


        ListView {
            id: photoList
            objectName: "PhotoList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: scan.PhotoList
            delegate: PageListRenderer {}
            onCountChanged: positionViewAtEnd()
        }
    }

    RowLayout {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: scan.paddingSize * 2
        spacing: scan.paddingSize
        ButtonSkin {
            objectName: "cmd_add"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Add_Page.png"
            text: scan.cmd_add
            onClicked: scan.AddNewPage()
        }
        ButtonSkin {
            objectName: "cmd_Color"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Color.png"
            text: "Colour"
            onClicked: scan.ColorOpenPop()
        }
        ButtonSkin {
            objectName: "cmd_Save"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Save.png"
            text: "Save"
            enabled: scan.cmd_Save_enabled
            onClicked: scan.SaveCamera()
        }
    }

    // The Corners step's picture and handles, in place of the canvas above the pop-ups.
    Loader {
        id: corners
        objectName: "cornersLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: panels.top
        anchors.margins: scan.paddingSize
        active: scan.PopCorners
        visible: active
        sourceComponent: CornersStep {
            ctrl: scan
        }
    }

    // The pop-ups on the buttons, stacked when several are shown.
    Column {
        id: panels
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: scan.paddingSize
        spacing: scan.paddingSize
        z: 10

        CornersPanel {
            ctrl: scan
        }
        PaperStepPanels {
            ctrl: scan
            width: parent.width
        }
        ColorPanel {
            ctrl: scan
        }
        AcquirePanel {
            ctrl: scan
        }
        StepPanel {
            id: newPage
            objectName: "PopNewPage"
            shown: scan.PopNewPage
            slideIn: true
            padding: scan.paddingSize

            Label {
                Layout.fillWidth: true
                text: "Page " + scan.PageNum
                color: "#444444"
                font.bold: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: scan.paddingSize
                ButtonSkin {
                    objectName: "cmd_SaveAndAddPage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: scan.SpinnerMaxSize
                    iconPath: "Save.png"
                    text: "Keep"
                    onClicked: scan.SaveAndAddPage()
                }
                ButtonSkin {
                    objectName: "cmd_DeleteAndAddPage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: scan.SpinnerMaxSize
                    iconPath: "Delete_Page.png"
                    text: "Discard"
                    onClicked: scan.DeleteAndAddPage()
                }
                ButtonSkin {
                    objectName: "cmd_CloseNewPage"
                    Layout.preferredHeight: scan.SpinnerMaxSize
                    iconPath: "Close.png"
                    onClicked: scan.ClosePopNewPage()
                }
            }
        }
    }

    PictureDialogs {
        ctrl: scan
        anchors.fill: parent
    }
}
