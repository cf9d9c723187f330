// The results of a library search in place of a screen's list: each document's row as the
// document list draws it, with the words around the match under it; "No documents found"
// when nothing matches.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Item {
    id: area
    // The screen's SearchResultModel.
    required property var results
    property url dateIcon
    property url goIcon
    property int titleFontSize: 14
    property int smallFontSize: 14
    signal selected(int index)

    ListView {
        id: list
        objectName: "SearchResults"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: area.results
        delegate: DocumentItemRenderer {
            snippet: model.snippet
            dateIcon: area.dateIcon
            goIcon: area.goIcon
            titleFontSize: area.titleFontSize
            smallFontSize: area.smallFontSize
            onClicked: area.selected(index)
        }
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    Label {
        objectName: "lb_noResults"
        anchors.centerIn: parent
        width: parent.width * 0.8
        visible: area.results.nothingFound
        text: "No documents found"
        color: "#666666"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
