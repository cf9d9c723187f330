// MsgBox: a one-off message with one button that closes it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

Popup {
    id: box
    objectName: "MsgBox"
    property string message
    readonly property int paddingSize: Math.floor(Quarvel.laidOutHeight / 100)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width * 0.8 : 0
    height: parent ? Math.max(parent.height * 0.3, implicitHeight) : 0
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: paddingSize * 3

    background: Rectangle {
        color: "#FFFFFF"
        radius: box.paddingSize * 1.5
    }

    contentItem: ColumnLayout {
        spacing: box.paddingSize * 2
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: box.paddingSize * 2
            Image {
                Layout.alignment: Qt.AlignTop
                source: Quarvel.skinIcon("Info.png")
            }
            Label {
                objectName: "lb_title"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: box.message
                wrapMode: Text.Wrap
                color: "#2B3640"
            }
        }
        ButtonSkin {
            objectName: "cmd_ok"
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: box.width * 0.35
            text: "OK"
            onClicked: box.close()
        }
    }

    onClosed: destroy()
}
