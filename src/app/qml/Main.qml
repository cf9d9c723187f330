// The stage: the screen stack, the dialogs, the advert layer and the splash picture.
// Behaviour lives in the application object Quarvel, which keeps the stack of screens; the
// StackView shows it (a pop shows the screen below again, as it was) and reports back which
// screen is current.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QuarvelApp

ApplicationWindow {
    id: window
    objectName: "stage"
    width: Quarvel.stageWidth
    height: Quarvel.stageHeight
    visible: true
    title: "Quarvel"
    color: "#F9F9F9"
    font.family: Quarvel.arial
    font.pixelSize: Quarvel.fontSize

    Material.theme: Material.Light
    Material.primary: "#2B3640"
    Material.accent: "#00897B"
    Material.background: "#F9F9F9"

    onWidthChanged: Quarvel.stageResized(width, height)
    onHeightChanged: Quarvel.stageResized(width, height)

    function reportStack() {
        if (stack.busy || !stack.currentItem)
            Quarvel.screenDeactivated()
        else
            Quarvel.screenActivated(stack.currentItem, stack.currentItem.screenName)
    }

    StackView {
        id: stack
        objectName: "screenStack"
        anchors.fill: parent
        onBusyChanged: window.reportStack()
        onCurrentItemChanged: window.reportStack()
    }

    Connections {
        target: Quarvel
        function onStackPush(url, data) {
            stack.push(url, { screenData: data })
        }
        function onStackPop(depth) {
            stack.pop(stack.get(depth - 1))
        }
        function onStackClear() {
            stack.clear(StackView.Immediate)
        }
        function onMsgBoxRequested(text) {
            const box = msgBoxComponent.createObject(window.contentItem, { message: text })
            box.open()
        }
        function onAskToExitRequested() {
            const dialog = askToExitComponent.createObject(window.contentItem)
            dialog.closed.connect(function () {
                Quarvel.AskToExit_Close(dialog.answer)
                dialog.destroy()
            })
            dialog.open()
        }
        function onAdsWindowRequested(controller) {
            const win = adsWindowComponent.createObject(window.contentItem, { controller: controller })
            win.open()
        }
    }

    Component { id: msgBoxComponent; MsgBox {} }
    Component { id: askToExitComponent; AskToExit {} }
    Component { id: adsWindowComponent; ADSHTMLWindow {} }

    AdLayer {
        parent: Overlay.overlay
        anchors.fill: parent
        z: 100
    }

    SplashScreen {
        anchors.fill: parent
        z: 1000
    }

    Component.onCompleted: {
        stack.push(Quarvel.screenUrl(Quarvel.screenTypeAt(0)), { screenData: Quarvel.screenDataAt(0) },
                   StackView.Immediate)
        Qt.callLater(function () { Quarvel.creationCompleteHandler(window) })
    }
}
