// PopCorners: the Corners step's buttons — the whole picture as the page, another detection,
// quarter turns either way, and Done, which straightens the page onto the canvas. All wait
// while the controller works (cornersBusy).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

StepPanel {
    id: pop
    required property ScanScreen ctrl
    objectName: "PopCorners"
    shown: ctrl.PopCorners
    padding: ctrl.paddingSize
    readonly property bool idle: !ctrl.cornersBusy

    RowLayout {
        Layout.fillWidth: true
        spacing: pop.padding
        ButtonSkin {
            objectName: "cmd_CornersWhole"
            Layout.fillWidth: true
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            enabled: pop.idle
            iconPath: "Whole_Picture.png"
            text: "Whole picture"
            onClicked: pop.ctrl.cornersWholePicture()
        }
        ButtonSkin {
            objectName: "cmd_CornersDetect"
            Layout.fillWidth: true
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            enabled: pop.idle
            iconPath: "Detect_Page.png"
            text: "Detect again"
            onClicked: pop.ctrl.cornersDetectAgain()
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: pop.padding
        ButtonSkin {
            objectName: "cmd_RotateLeft"
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            Layout.preferredWidth: pop.ctrl.SpinnerMaxSize * 1.5
            enabled: pop.idle
            iconPath: "Rotate_Left.png"
            onClicked: pop.ctrl.cornersRotateLeft()
        }
        ButtonSkin {
            objectName: "cmd_RotateRight"
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            Layout.preferredWidth: pop.ctrl.SpinnerMaxSize * 1.5
            enabled: pop.idle
            iconPath: "Rotate_Right.png"
            onClicked: pop.ctrl.cornersRotateRight()
        }
        Item { Layout.fillWidth: true }
        ButtonSkin {
            objectName: "cmd_CornersDone"
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            enabled: pop.idle
            iconPath: "Next.png"
            text: "Done"
            onClicked: pop.ctrl.cornersConfirm()
        }
    }
}
