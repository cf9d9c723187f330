// A pop-up of the scan screens, shown in place over the lower part of the screen. With
// `slideIn` it moves in from x = -(stage width / 2) to 0 each time it is shown.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

Rectangle {
    id: panel
    property bool shown: false
    property bool slideIn: false
    property int padding: 10
    default property alias content: column.data

    visible: shown
    width: parent ? parent.width : 0
    height: column.implicitHeight + padding * 2
    color: "#FFFFFF"
    border.color: "#C8CED3"
    radius: padding
    z: 10

    onShownChanged: {
        if (shown && slideIn) {
            moveEffect.restart()
        } else {
            x = 0
        }
    }
    NumberAnimation {
        id: moveEffect
        objectName: "moveEffect"
        target: panel
        property: "x"
        from: -(Quarvel.stageWidth / 2)
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }

    ColumnLayout {
        id: column
        x: panel.padding
        y: panel.padding
        width: panel.width - panel.padding * 2
        spacing: panel.padding
    }
}
