// ActionBarButton: the button skin of the action bar, on the bar's slate colour.
import QtQuick
import QuarvelApp

ButtonSkin {
    skinKind: 1
    labelColor: "#FFFFFF"
    cornerRadius: 0
    borderColor: "#222B33"
    font.bold: true
    implicitHeight: Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56
    implicitWidth: Math.max(implicitHeight, implicitContentWidth + leftPadding + rightPadding)
}
