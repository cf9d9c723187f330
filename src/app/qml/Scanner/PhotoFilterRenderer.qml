// A row of the photo screen's recipe list: the recipe's icon and label, as high as the list.
import QtQuick
import QtQuick.Controls
import QuarvelApp

ItemDelegate {
    id: row
    required property int index
    required property var modelData
    property bool selected: false
    objectName: "PhotoFilterRenderer_" + index
    height: ListView.view ? ListView.view.height : 100
    width: height * 1.2
    padding: 4
    background: MySpinnerListRenderer { selected: row.selected }
    contentItem: Column {
        spacing: 2
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: Quarvel.skinIcon(row.modelData.Image)
            width: row.height * 0.5
            height: width
            fillMode: Image.PreserveAspectFit
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: row.modelData.Product
            font.pixelSize: row.font.pixelSize * 0.7
            font.bold: row.selected
            elide: Text.ElideRight
            color: "#263238"
        }
    }
}
