// PopOpenPhoto: the camera, the gallery, and close.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

StepPanel {
    id: pop
    required property ScanScreen ctrl
    objectName: "PopOpenPhoto"
    shown: ctrl.PopOpenPhoto
    slideIn: true
    padding: ctrl.paddingSize

    RowLayout {
        Layout.fillWidth: true
        spacing: pop.padding
        ButtonSkin {
            objectName: "cmd_Camera"
            Layout.fillWidth: true
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            iconPath: "Camera.png"
            text: "Camera"
            onClicked: pop.ctrl.CameraUIStillImage()
        }
        ButtonSkin {
            objectName: "cmd_Gallery"
            Layout.fillWidth: true
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            iconPath: "Gallery.png"
            text: "Gallery"
            onClicked: pop.ctrl.SelectPhoto()
        }
        ButtonSkin {
            objectName: "cmd_CloseOpenPhoto"
            Layout.preferredHeight: pop.ctrl.SpinnerMaxSize
            iconPath: "Close.png"
            onClicked: pop.ctrl.ClosePopOpenPhoto()
        }
    }
}
