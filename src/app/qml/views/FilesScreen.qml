// Files, the document list: one folder's documents, their count and total size, in the
// order the sort spinner chooses; a document opens the viewer. The search field above
// searches this folder; its results take the list's place while it holds something.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: files.screenName
    title: files.lb_title

    Files {
        id: files
        objectName: "Files"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: files.BackBtn()
        }
    ]
    actionContent: [
        BusyIndicator {
            objectName: "myBusyIndicator"
            height: Quarvel.actionBarHeight
            width: height
            running: files.myBusyIndicator
            visible: running
        }
    ]
    titleContent: [
        Label {
            objectName: "lb_title"
            width: page.width * 0.6
            height: Quarvel.actionBarHeight
            text: files.lb_title
            color: files.lb_title_color
            font.family: Quarvel.DISCOTrue
            font.pixelSize: page.font.pixelSize * 1.25
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            // The bar is dark: a status colour sits on a light plate.
            leftPadding: plate.visible ? files.paddingSize * 2 : 0
            background: Rectangle {
                id: plate
                visible: files.lb_title_color !== "#FFFFFF"
                color: "#F9F9F9"
                radius: files.paddingSize
                anchors.fill: parent
                anchors.topMargin: files.paddingSize * 2
                anchors.bottomMargin: files.paddingSize * 2
            }
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: summary.implicitHeight + files.paddingSize * 2
            color: "#FFFFFF"
            border.color: "#E0E4E7"

            RowLayout {
                id: summary
                anchors.fill: parent
                anchors.leftMargin: files.paddingSize * 3
                anchors.rightMargin: files.paddingSize * 3
                spacing: files.paddingSize * 2
                ColumnLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "lb_Totalfiles"
                        Layout.fillWidth: true
                        text: files.lb_Totalfiles
                        color: "#2B3640"
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "lb_TotalSize"
                        Layout.fillWidth: true
                        text: files.lb_TotalSize
                        color: "#666666"
                        elide: Text.ElideRight
                    }
                }
                Tumbler {
                    id: sortList
                    objectName: "Sort_List"
                    Layout.preferredWidth: page.width * 0.4
                    Layout.preferredHeight: page.font.pixelSize * 4.5
                    visibleItemCount: 3
                    wrap: false
                    model: files.Sort_List_labels
                    currentIndex: files.Sort_List_index
                    enabled: files.Sort_List_enabled
                    opacity: enabled ? 1.0 : 0.5
                    background: MySpinnerListRenderer {}
                    delegate: Label {
                        required property var modelData
                        required property int index
                        text: modelData
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.bold: Tumbler.tumbler.currentIndex === index
                        opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2 + 0.5)
                    }
                    // The index follows the controller (a list shown again starts on entry 0).
                    onCurrentIndexChanged: if (currentIndex !== files.Sort_List_index) files.Sort_List_changeHandler(currentIndex)
                }
            }
        }

        SearchBar {
            Layout.fillWidth: true
            results: files.SearchResults
            placeholder: "Search in " + files.Folder_name
            paddingSize: files.paddingSize
        }

        SearchResultsList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: files.SearchResults.active
            results: files.SearchResults
            dateIcon: files.date_icon
            goIcon: files.go_icon
            titleFontSize: files.titleFontSize
            smallFontSize: files.smallFontSize
            onSelected: index => files.selectResult(index)
        }

        ListView {
            id: mainList
            objectName: "MainList"
            visible: !files.SearchResults.active
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: files.File_Array
            delegate: DocumentItemRenderer {
                dateIcon: files.date_icon
                goIcon: files.go_icon
                titleFontSize: files.titleFontSize
                smallFontSize: files.smallFontSize
                onClicked: files.selectDocument(index)
            }
            ScrollIndicator.vertical: ScrollIndicator {}
        }
    }
}
