// The action bar's title on the scan screens: the status line status_text in its colour.
import QtQuick
import QtQuick.Controls

Rectangle {
    property alias text: label.text
    property alias textColor: label.color
    implicitWidth: Math.max(label.implicitWidth + height / 2, height * 3)
    implicitHeight: label.implicitHeight * 1.5
    radius: height / 4
    color: "#F9F9F9"
    Label {
        id: label
        objectName: "status_text"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - parent.height / 4)
        elide: Text.ElideRight
    }
}
