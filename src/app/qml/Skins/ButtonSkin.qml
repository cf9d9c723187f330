// ButtonSkin: a bordered button whose gradient follows its state ("up", "over", "down",
// "disabled"), with an icon from the density folder and a label outside any tint.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QuarvelApp

T.Button {
    id: control
    // The icon's file name ("Folder.png"), or a path that already holds "assets/".
    property string iconPath
    property int skinKind: 0            // 0 ButtonSkin, 1 ActionBarButton
    property bool vertical: false       // icon above the label
    property color labelColor: "#263238"
    property real cornerRadius: paddingSize
    property color borderColor: "#B8C0C6"
    // Get_dip: the density rule's spacing.
    readonly property int paddingSize: Quarvel.skinPaddingSize
    readonly property string skinState: Quarvel.skinState(enabled, down, hovered)
    readonly property var stops: Quarvel.skinStops(skinKind, enabled, down, hovered)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: paddingSize
    spacing: paddingSize
    hoverEnabled: true
    opacity: skinState === "disabled" ? 0.5 : 1.0

    background: Rectangle {
        implicitWidth: control.paddingSize * 8
        implicitHeight: control.paddingSize * 6
        radius: control.cornerRadius
        border.color: control.borderColor
        border.width: 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: control.stops[0] }
            GradientStop { position: 0.5; color: control.stops[1] }
            GradientStop { position: 1.0; color: control.stops[2] }
        }
    }

    contentItem: Item {
        implicitWidth: control.vertical ? Math.max(iconDisplay.implicitWidth, labelDisplay.implicitWidth)
                                        : iconDisplay.implicitWidth + (iconDisplay.visible && labelDisplay.text ? control.spacing : 0) + labelDisplay.implicitWidth
        implicitHeight: control.vertical ? iconDisplay.implicitHeight + control.spacing + labelDisplay.implicitHeight
                                         : Math.max(iconDisplay.implicitHeight, labelDisplay.implicitHeight)
        Image {
            id: iconDisplay
            objectName: "iconDisplay"
            visible: source != ""
            source: Quarvel.skinIcon(control.iconPath)
            // Centred as a group; a label too long for the button is cut, the icon stays in.
            x: control.vertical ? (parent.width - width) / 2
                                : Math.max(0, (parent.width - parent.implicitWidth) / 2)
            y: control.vertical ? Math.max(0, (parent.height - parent.implicitHeight) / 2) : (parent.height - height) / 2
        }
        Label {
            id: labelDisplay
            objectName: "labelDisplay"
            text: control.text
            font: control.font
            color: control.labelColor
            elide: Text.ElideRight
            width: Math.min(implicitWidth, parent.width - (control.vertical || !iconDisplay.visible ? 0 : iconDisplay.width + control.spacing))
            x: control.vertical ? (parent.width - width) / 2
                                : iconDisplay.x + (iconDisplay.visible ? iconDisplay.width + control.spacing : 0)
            y: control.vertical ? iconDisplay.y + iconDisplay.height + control.spacing : (parent.height - height) / 2
        }
    }
}
