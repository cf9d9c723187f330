// SplashScreen: the start-up picture, unscaled, until the start-up sequence has run.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Rectangle {
    id: splash
    objectName: "SplashScreen"
    color: "#F9F9F9"
    visible: opacity > 0
    opacity: Quarvel.started ? 0 : 1
    Behavior on opacity { NumberAnimation { duration: 250 } }

    Image {
        anchors.centerIn: parent
        source: Quarvel.splashSource
        fillMode: Image.Pad
    }
    // Swallow input while the app starts.
    MouseArea { anchors.fill: parent; enabled: splash.visible }
}
