// Documents, the folders screen: every folder with its share of the documents' space and
// its size; a folder opens its document list. The search field above searches the whole
// library; its results take the list's place while it holds something.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: documents.screenName
    title: documents.lb_title

    Documents {
        id: documents
        objectName: "Documents"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: documents.cmd_home()
        }
    ]
    actionContent: [
        BusyIndicator {
            objectName: "myBusyIndicator"
            height: Quarvel.actionBarHeight
            width: height
            running: documents.myBusyIndicator
            visible: running
        }
    ]
    titleContent: [
        Label {
            objectName: "lb_title"
            width: page.width * 0.6
            height: Quarvel.actionBarHeight
            text: documents.lb_title
            color: "#FFFFFF"
            font.family: Quarvel.DISCOTrue
            font.pixelSize: page.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SearchBar {
            Layout.fillWidth: true
            results: documents.SearchResults
            placeholder: "Search all documents"
            paddingSize: documents.paddingSize
        }

        SearchResultsList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: documents.SearchResults.active
            results: documents.SearchResults
            dateIcon: documents.document_icon
            goIcon: documents.go_icon
            titleFontSize: documents.titleFontSize
            smallFontSize: documents.smallFontSize
            onSelected: index => documents.selectResult(index)
        }

        ListView {
            id: mainList
            objectName: "MainList"
            visible: !documents.SearchResults.active
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: documents.FolderArray
            delegate: FolderItemRenderer {
                dateIcon: documents.date_icon
                goIcon: documents.go_icon
                titleFontSize: documents.titleFontSize
                onClicked: documents.selectFolder(index)
            }
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: documents.paddingSize * 2
            spacing: documents.paddingSize * 2
            ButtonSkin {
                objectName: "cmd_home"
                Layout.fillWidth: true
                iconPath: "Back.png"
                text: "Home"
                onClicked: documents.cmd_home()
            }
            ButtonSkin {
                objectName: "cmd_manage"
                Layout.fillWidth: true
                iconPath: "Manage.png"
                text: "Manage folders"
                onClicked: documents.cmd_manage()
            }
        }
    }
}
