// The still-picture capture page: the viewfinder, the shutter and cancel. The picture is
// saved to a file by the camera and reported as `captured`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import QuarvelApp

Rectangle {
    id: page
    signal captured(string path)
    signal canceled()
    signal failed()
    color: "#000000"

    CaptureSession {
        camera: Camera {
            id: camera
            active: true
            onErrorOccurred: (error, text) => page.failed()
        }
        imageCapture: ImageCapture {
            id: capture
            onImageSaved: (id, path) => page.captured(path)
            onErrorOccurred: (id, error, text) => page.failed()
        }
        videoOutput: viewfinder
    }

    VideoOutput {
        id: viewfinder
        objectName: "viewfinder"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    RowLayout {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: Quarvel.paddingSize * 4
        spacing: Quarvel.paddingSize * 4
        ButtonSkin {
            objectName: "cmd_CameraCancel"
            iconPath: "Close.png"
            text: "Cancel"
            onClicked: page.canceled()
        }
        ButtonSkin {
            objectName: "cmd_Shutter"
            iconPath: "Camera.png"
            text: "Take picture"
            enabled: capture.readyForCapture
            onClicked: capture.captureToFile("")
        }
    }
}
