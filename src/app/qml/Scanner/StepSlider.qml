// A slider that acts on release: `released` carries the value at the end of a drag or tap.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

RowLayout {
    id: row
    property alias label: caption.text
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property real value: 0
    readonly property alias slider: slider
    signal released(real value)

    Label {
        id: caption
        color: "#444444"
        Layout.preferredWidth: implicitWidth
    }
    Slider {
        id: slider
        objectName: row.objectName + "_slider"
        Layout.fillWidth: true
        value: row.value
        onPressedChanged: if (!pressed) row.released(value)
    }
    Label {
        color: "#666666"
        text: Math.round(slider.value)
        Layout.preferredWidth: row.height * 1.5
        horizontalAlignment: Text.AlignRight
    }
}
