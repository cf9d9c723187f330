// ADSHTML: the full-stage advert window with the exit button's countdown.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Popup {
    id: win
    objectName: "ADSHTML"
    required property ADSHTML controller

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    // A full-stage window appears at once, without the pop-up's fade.
    enter: Transition {}
    exit: Transition {}

    background: Rectangle { color: "#F0F0F0" }

    contentItem: Item {
        Label {
            objectName: "lb_text"
            anchors.top: parent.top
            anchors.topMargin: parent.height * 0.12
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: win.controller.lb_text
            color: "#444444"
        }
        ButtonSkin {
            objectName: "cmd_Exit"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height * 0.08
            anchors.horizontalCenter: parent.horizontalCenter
            width: win.width / 2
            text: win.controller.cmd_Exit_label
            enabled: win.controller.cmd_Exit_enabled
            onClicked: win.controller.ExitWin()
        }
    }

    onOpened: controller.windowBuilt()
    onClosed: Quarvel.ADSHTML_Close()
}
