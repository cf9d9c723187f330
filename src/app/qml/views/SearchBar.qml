// The search field of the library screens: what is typed goes to the screen's search
// results; the cross empties it, and the screen shows its own list again.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

Rectangle {
    id: bar
    // The screen's SearchResultModel.
    required property var results
    property string placeholder: "Search"
    property int paddingSize: 8

    implicitHeight: field.implicitHeight + paddingSize * 2
    color: "#FFFFFF"
    border.color: "#E0E4E7"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.paddingSize * 3
        anchors.rightMargin: bar.paddingSize * 2
        spacing: bar.paddingSize

        TextField {
            id: field
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: bar.placeholder
            inputMethodHints: Qt.ImhNoPredictiveText
            selectByMouse: true
            onTextChanged: bar.results.query = text
        }
        ToolButton {
            objectName: "cmd_clearSearch"
            visible: field.text.length > 0
            text: "\u2715"
            onClicked: field.clear()
        }
    }
}
