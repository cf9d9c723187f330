// MySpinnerListRenderer: the background of a spinner-list item, an opaque vertical
// gradient 0xE0E0E0 - 0xFFFFFF - 0xE0E0E0.
import QtQuick

Rectangle {
    objectName: "MySpinnerListRenderer"
    property bool selected: false
    opacity: 1
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#E0E0E0" }
        GradientStop { position: 127 / 255; color: "#FFFFFF" }
        GradientStop { position: 1.0; color: "#E0E0E0" }
    }
    Rectangle {
        // The selected entry is marked by a bar at its left edge.
        visible: parent.selected
        width: Math.max(4, parent.height / 20)
        height: parent.height
        color: "#00897B"
    }
}
