// The gallery browser (the platform's file dialog for images) and the camera's capture page,
// opened when the screen's controller asks for them; their answers go back to it.
import QtQuick
import QtQuick.Dialogs
import QuarvelApp

Item {
    id: dialogs
    required property ScanScreen ctrl

    FileDialog {
        id: gallery
        objectName: "galleryDialog"
        title: "Choose a picture"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.bmp *.tif *.tiff)"]
        onAccepted: dialogs.ctrl.galleryAnswered(selectedFile)
        onRejected: dialogs.ctrl.galleryAnswered("")
    }

    Loader {
        id: camera
        objectName: "cameraLoader"
        active: false
        parent: dialogs.parent
        anchors.fill: parent
        z: 50
        sourceComponent: CameraCapture {
            onCaptured: (path) => { camera.active = false; dialogs.ctrl.cameraAnswered(path) }
            onCanceled: { camera.active = false; dialogs.ctrl.cameraAnswered("") }
            onFailed: { camera.active = false; dialogs.ctrl.cameraFailed() }
        }
    }

    Connections {
        target: dialogs.ctrl
        function onGalleryBrowseRequested() { gallery.open() }
        function onCameraCaptureRequested() { camera.active = true }
    }
}
