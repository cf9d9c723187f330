// A spinner list of a scan step: one row per entry, the selected one marked; a tap on a row
// reports `chosen`. The selection follows the controller (set from code, no handler runs).
import QtQuick
import QtQuick.Controls
import QuarvelApp

ListView {
    id: list
    property var entries: []
    property int selectedIndex: -1
    property int rowHeight: 60
    signal chosen(int index)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: entries
    currentIndex: selectedIndex
    highlightFollowsCurrentItem: true
    onSelectedIndexChanged: if (selectedIndex >= 0) positionViewAtIndex(selectedIndex, ListView.Contain)

    delegate: ItemDelegate {
        id: row
        required property int index
        required property var modelData
        objectName: list.objectName + "_" + index
        width: ListView.view.width
        height: list.rowHeight
        text: modelData
        font.bold: index === list.selectedIndex
        background: MySpinnerListRenderer { selected: index === list.selectedIndex }
        // Plain text: an entry such as "Clean B&W" shows its "&" rather than a shortcut mark.
        contentItem: Text {
            text: row.text
            font: row.font
            color: row.palette.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        onClicked: if (index !== list.selectedIndex) list.chosen(index)
    }
}
