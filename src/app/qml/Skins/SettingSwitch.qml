// A switch of the settings screen: the label on the left, a track and knob on the right
// sized for the device.
import QtQuick
import QtQuick.Controls

Switch {
    id: control
    property int rowHeight: 70

    implicitHeight: rowHeight
    leftPadding: 0

    contentItem: Label {
        text: control.text
        color: control.enabled ? "#2B3640" : "#90A4AE"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        rightPadding: control.indicator.width + control.spacing
    }
    indicator: Rectangle {
        objectName: "track"
        implicitHeight: control.rowHeight * 0.45
        implicitWidth: implicitHeight * 2
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? "#00897B" : "#B0BEC5"
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            color: "#FFFFFF"
            border.color: "#90A4AE"
        }
    }
}
