// What every screen has: its screen name, the data record it was pushed with, and the
// action bar with its navigation, title and action areas.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Page {
    id: page
    property string screenName: ""
    property var screenData: ({})
    property alias navigationContent: bar.navigationContent
    property alias actionContent: bar.actionContent
    property alias titleContent: bar.titleContent

    background: Rectangle { color: "#F9F9F9" }
    header: ActionBarSkin {
        id: bar
        title: page.title
    }
}
