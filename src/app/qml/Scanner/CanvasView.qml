// The page canvas Editdisplay in the canvas area: the page at its display scale with the
// colour effect, and the grey "A4 Page" placeholder on the empty canvas.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Item {
    id: area
    required property ScanScreen ctrl
    objectName: "canvasArea"
    implicitWidth: ctrl.canvasAreaWidth
    implicitHeight: ctrl.canvasAreaHeight

    PictureItem {
        id: canvas
        objectName: "Editdisplay"
        image: area.ctrl.displayPicture
        keepAspect: false
        fillColor: "white"
        width: area.ctrl.canvasWidth * area.ctrl.displayScale
        height: area.ctrl.canvasHeight * area.ctrl.displayScale
        anchors.centerIn: parent

        Label {
            objectName: "a4_text"
            visible: area.ctrl.a4_text
            text: "A4 Page"
            color: "#C0C0C0"
            font.family: "Arial"
            font.pixelSize: Math.max(1, area.ctrl.a4FontSize * area.ctrl.displayScale)
            background: Rectangle { color: "#FFFFFF" }
            x: parent.width / 2 - width / 2
            y: parent.height / 2 - height / 2
        }
    }
}
