// ActionBarSkin: the action bar with its navigation, title and action areas. Its state
// names what the areas hold; it looks the same in all of them.
import QtQuick
import QtQuick.Controls
import QuarvelApp

ToolBar {
    id: bar
    objectName: "ActionBarSkin"
    property string title
    property alias navigationContent: navigationGroup.data
    property alias actionContent: actionGroup.data
    property alias titleContent: titleContentGroup.data

    implicitHeight: Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56
    padding: 0
    state: Quarvel.actionBarState(titleContentGroup.children.length > 0,
                                  navigationGroup.children.length > 0,
                                  actionGroup.children.length > 0)
    states: [
        State { name: "titleContentWithActionAndNavigation" },
        State { name: "titleContentWithNavigation" },
        State { name: "titleContentWithAction" },
        State { name: "titleContent" },
        State { name: "titleWithActionAndNavigation" },
        State { name: "titleWithNavigation" },
        State { name: "titleWithAction" },
        State { name: "title" }
    ]

    background: Rectangle {
        color: "#2B3640"
        border.color: "#1E262D"
        border.width: 1
    }

    Row {
        id: navigationGroup
        objectName: "navigationGroup"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
    Item {
        id: titleGroup
        objectName: "titleGroup"
        anchors.left: navigationGroup.right
        anchors.right: actionGroup.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: Quarvel.skinPaddingSize * 2
        anchors.rightMargin: Quarvel.skinPaddingSize * 2
        Label {
            objectName: "titleDisplay"
            anchors.fill: parent
            visible: titleContentGroup.children.length === 0
            text: bar.title
            color: "#FFFFFF"
            font.family: Quarvel.DISCOTrue
            font.pixelSize: bar.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: navigationGroup.children.length > 0 ? Text.AlignLeft : Text.AlignHCenter
            elide: Text.ElideRight
        }
        Row {
            id: titleContentGroup
            anchors.centerIn: parent
        }
    }
    Row {
        id: actionGroup
        objectName: "actionGroup"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
