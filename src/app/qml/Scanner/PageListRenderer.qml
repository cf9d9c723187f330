// A row of the multi-page screen's page list: the page's label and its thumbnail, loaded
// asynchronously from its file; a busy indicator shows until the thumbnail is there. A
// thumbnail narrower or lower than 10 pixels is not shown.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Item {
    id: row
    required property int index
    required property var modelData
    readonly property int margin: Math.floor(modelData.AppHeight / 100)
    readonly property int iconWidth: Math.floor(modelData.AppHeight * 10 / 100)
    readonly property bool thumbnailShown: thumb.status === Image.Ready && thumb.sourceSize.width >= 10
                                           && thumb.sourceSize.height >= 10
    objectName: "PageListRenderer_" + index
    width: ListView.view ? ListView.view.width : iconWidth * 3
    height: iconWidth + margin * 2

    Rectangle {
        anchors.fill: parent
        anchors.margins: row.margin / 2
        color: "#FFFFFF"
        border.color: "#E0E4E7"
        radius: row.margin
    }
    Image {
        id: thumb
        objectName: "thumbnail"
        x: row.margin
        y: row.margin
        width: row.iconWidth
        height: row.iconWidth
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        visible: row.thumbnailShown
        source: row.modelData.Image !== "" ? row.modelData.imageUrl : ""
    }
    BusyIndicator {
        objectName: "thumbnailBusy"
        anchors.centerIn: thumb
        width: row.iconWidth / 2
        height: width
        visible: row.modelData.Image !== "" && thumb.status !== Image.Error && !row.thumbnailShown
        running: visible
    }
    Label {
        objectName: "label"
        anchors.left: thumb.right
        anchors.leftMargin: row.margin * 2
        anchors.verticalCenter: parent.verticalCenter
        text: row.modelData.Product
        color: "#2B3640"
    }
}
