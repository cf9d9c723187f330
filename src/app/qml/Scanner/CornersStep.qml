// The Corners step's picture: the whole picture fitted into the area, the page's outline over
// it with the outside darkened, a handle on each corner and, while one is dragged, a loupe
// above the finger. The corners are ctrl.cornersPoints, normalised to the shown picture; a
// drag asks ctrl.moveCorner and the handle follows what the controller keeps.
import QtQuick
import QtQuick.Shapes
import QuarvelApp

Item {
    id: view
    required property ScanScreen ctrl
    objectName: "cornersView"

    // Density-independent pixels, as the device's density gives them.
    readonly property real dp: Quarvel.dpi / 160
    readonly property real handleSize: 56 * dp
    readonly property var points: ctrl.cornersPoints
    // The handles show once both the corners and the picture are there.
    readonly property bool hasCorners: points.length === 4 && pic.hasImage
    readonly property bool busy: ctrl.cornersBusy
    // The corner being dragged, or -1.
    property int dragged: -1

    // The picture fitted into the area, leaving half a handle around it.
    readonly property real margin: handleSize / 2
    readonly property real fit: pic.implicitWidth > 0 && pic.implicitHeight > 0
                                ? Math.max(0, Math.min((width - 2 * margin) / pic.implicitWidth,
                                                       (height - 2 * margin) / pic.implicitHeight))
                                : 0

    // A corner in stage coordinates.
    function at(i: int): point {
        return hasCorners ? Qt.point(points[i].x * stage.width, points[i].y * stage.height) : Qt.point(0, 0)
    }
    function pathOf(corners): string {
        let d = ""
        for (let i = 0; i < corners.length; ++i)
            d += (i === 0 ? "M " : " L ") + corners[i].x + " " + corners[i].y
        return d + " Z"
    }
    readonly property string quadPath: hasCorners ? pathOf([at(0), at(1), at(2), at(3)]) : ""

    // The picture and the outline: what the loupe enlarges.
    Item {
        id: stage
        objectName: "cornersStage"
        width: pic.implicitWidth * view.fit
        height: pic.implicitHeight * view.fit
        anchors.centerIn: parent

        PictureItem {
            id: pic
            objectName: "cornersPicture"
            anchors.fill: parent
            image: view.ctrl.cornersPicture
        }
        Shape {
            anchors.fill: parent
            clip: true
            visible: view.hasCorners
            ShapePath {
                strokeColor: "transparent"
                fillColor: "#73000000"
                fillRule: ShapePath.OddEvenFill
                PathSvg {
                    path: view.pathOf([Qt.point(0, 0), Qt.point(stage.width, 0),
                                       Qt.point(stage.width, stage.height), Qt.point(0, stage.height)])
                          + " " + view.quadPath
                }
            }
        }
        Shape {
            objectName: "cornersOutline"
            anchors.fill: parent
            visible: view.hasCorners
            ShapePath {
                strokeColor: "#29B6F6"
                strokeWidth: 2 * view.dp
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: view.quadPath }
            }
        }
    }

    Repeater {
        model: view.hasCorners ? 4 : 0
        CornerHandle {
            required property int index
            objectName: "cornerHandle_" + index
            frame: stage
            centre: view.at(index)
            size: view.handleSize
            ringWidth: 2 * view.dp
            enabled: !view.busy
            opacity: view.busy ? 0.4 : 1
            onDraggingChanged: view.dragged = dragging ? index : (view.dragged === index ? -1 : view.dragged)
            onMoved: (to) => view.ctrl.moveCorner(index, to.x / stage.width, to.y / stage.height)
        }
    }

    Loupe {
        id: loupe
        objectName: "loupe"
        visible: view.dragged >= 0 && view.hasCorners
        source: stage
        centre: view.dragged >= 0 ? view.at(view.dragged) : Qt.point(0, 0)
        zoom: 2.5
        diameter: 100 * view.dp
        rimWidth: 3 * view.dp
        // Above the finger; where there is no room above, beside it on the side facing the
        // middle, so the finger never covers it.
        readonly property real cx: stage.x + centre.x
        readonly property real cy: stage.y + centre.y
        readonly property bool roomAbove: cy - view.handleSize / 2 - height >= 0
        x: Math.max(0, Math.min(view.width - width,
                                roomAbove ? cx - width / 2
                                          : (cx < view.width / 2 ? cx + view.handleSize / 2 : cx - view.handleSize / 2 - width)))
        y: roomAbove ? cy - view.handleSize / 2 - height : Math.max(0, Math.min(view.height - height, cy - height / 2))
        z: 5
    }
}
