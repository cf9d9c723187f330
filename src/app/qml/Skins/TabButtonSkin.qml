// TabButtonSkin: a tab with a two-stop gradient and a row of icon and label.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QuarvelApp

T.TabButton {
    id: control
    property string iconPath
    readonly property int paddingSize: Quarvel.skinPaddingSize
    readonly property string skinState: Quarvel.skinState(enabled, down || checked, hovered)
    readonly property var stops: Quarvel.skinStops(2, enabled, down || checked, hovered)

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: paddingSize
    spacing: paddingSize
    hoverEnabled: true
    opacity: skinState === "disabled" ? 0.5 : 1.0

    background: Rectangle {
        implicitHeight: control.paddingSize * 6
        gradient: Gradient {
            GradientStop { position: 0.0; color: control.stops[0] }
            GradientStop { position: 1.0; color: control.stops[1] }
        }
    }

    contentItem: Row {
        spacing: control.spacing
        Image {
            id: iconDisplay
            objectName: "iconDisplay"
            visible: source != ""
            source: Quarvel.skinIcon(control.iconPath)
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            id: labelDisplay
            objectName: "labelDisplay"
            text: control.text
            font: control.font
            color: "#263238"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
