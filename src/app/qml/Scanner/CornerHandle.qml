// One of the Corners step's four handles: a ring on the corner inside a touch target of
// `size`. Dragging reports where the corner would go, in `frame` coordinates; the handle
// itself follows `centre`, which the owner sets from the corners the controller keeps.
import QtQuick

Item {
    id: handle
    required property Item frame
    property point centre: Qt.point(0, 0)     // in frame coordinates
    property real size: 48
    property real ringWidth: 3
    readonly property alias dragging: area.pressed
    signal moved(point to)

    width: size
    height: size
    x: frame.x + centre.x - size / 2
    y: frame.y + centre.y - size / 2

    Rectangle {
        anchors.centerIn: parent
        width: handle.size * 0.55
        height: width
        radius: width / 2
        color: area.pressed ? "#5529B6F6" : "#3329B6F6"
        border.color: "#FFFFFF"
        border.width: handle.ringWidth + 2
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: width / 2
            color: "transparent"
            border.color: "#0288D1"
            border.width: handle.ringWidth
        }
    }

    MouseArea {
        id: area
        objectName: "area"
        anchors.fill: parent
        preventStealing: true
        // Where the press was relative to the corner, so the corner does not jump to the finger.
        property point grab: Qt.point(0, 0)
        onPressed: (mouse) => {
            const p = mapToItem(handle.frame, mouse.x, mouse.y)
            grab = Qt.point(p.x - handle.centre.x, p.y - handle.centre.y)
        }
        onPositionChanged: (mouse) => {
            const p = mapToItem(handle.frame, mouse.x, mouse.y)
            handle.moved(Qt.point(p.x - grab.x, p.y - grab.y))
        }
    }
}
