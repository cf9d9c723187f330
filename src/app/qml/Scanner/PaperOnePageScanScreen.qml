// The single-page paper scan screen: the canvas, the open-photo, colour and save buttons,
// and the pop-ups of the steps. Behaviour lives in PaperOnePageScan.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import QuarvelApp

ScreenPage {
    id: page
    screenName: scan.screenName

    PaperOnePageScan {
        id: scan
        objectName: "PaperOnePageScan"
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
        id: content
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

        Item { Layout.fillHeight: true }
    }

    // The pop-ups over the lower part of the screen.
    RowLayout {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: scan.paddingSize * 2
        spacing: scan.paddingSize
        ButtonSkin {
            objectName: "cmd_OpenPhoto"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Photo_Scanner.png"
            text: "Picture"
            onClicked: scan.FileOpenPop()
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
    }

    PictureDialogs {
        ctrl: scan
        anchors.fill: parent
    }
}
