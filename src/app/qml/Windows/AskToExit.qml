// AskToExit: whether to leave the app. Its answer is [99] for leaving, [0] for staying, and
// stays undefined when it closes without one.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

Popup {
    id: dialog
    objectName: "AskToExit"
    property var answer: undefined
    readonly property int paddingSize: Math.floor(Quarvel.laidOutHeight / 100)

    function commit(code) {
        answer = [code]
        close()
    }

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
        radius: dialog.paddingSize * 1.5
    }

    contentItem: ColumnLayout {
        spacing: dialog.paddingSize * 2
        Label {
            objectName: "lb_title"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: "Leave Quarvel?"
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            color: "#2B3640"
            font.bold: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: dialog.paddingSize * 2
            ButtonSkin {
                objectName: "cmd_stay"
                Layout.fillWidth: true
                iconPath: "Stay.png"
                text: "Stay"
                onClicked: dialog.commit(0)
            }
            ButtonSkin {
                objectName: "cmd_exit"
                Layout.fillWidth: true
                iconPath: "Exit.png"
                text: "Exit"
                onClicked: dialog.commit(99)
            }
        }
    }
}
