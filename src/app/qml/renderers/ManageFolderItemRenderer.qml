// ManageFolderItemRenderer: a folder row of folder management: icon and name, a tenth of
// the stage height; the selected row is marked.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ItemDelegate {
    id: row
    objectName: "ManageFolderItemRenderer"
    required property int index
    // The row's roles (some start with a capital, which QML property names may not).
    required property var model
    property url dateIcon
    property bool selected: false
    readonly property int gap: Math.max(4, Math.floor(height / 8))

    width: ListView.view ? ListView.view.width : implicitWidth
    height: model.AppHeight > 100 ? model.AppHeight / 10 : implicitHeight
    padding: 0

    background: Rectangle {
        color: row.selected ? "#D7EFEC" : (row.down ? "#E8ECEF" : "#FFFFFF")
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#E0E4E7"
        }
    }

    contentItem: RowLayout {
        spacing: row.gap * 2
        Item { Layout.preferredWidth: row.gap }
        Image {
            objectName: "date_icon"
            source: row.dateIcon
            Layout.preferredHeight: Math.min(implicitHeight, row.height * 0.7)
            Layout.preferredWidth: Layout.preferredHeight
            fillMode: Image.PreserveAspectFit
        }
        Label {
            objectName: "lb_Title"
            Layout.fillWidth: true
            text: row.model.name
            color: "#2B3640"
            elide: Text.ElideRight
        }
    }
}
