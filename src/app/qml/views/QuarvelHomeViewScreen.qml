// The home screen: the scan modes, the library, folder management, settings, and the
// space figures, with how many documents still wait for their text under them.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: home.screenName
    title: "Quarvel"

    QuarvelHomeView {
        id: home
        objectName: "QuarvelHomeView"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_settings"
            iconPath: "Settings.png"
            onClicked: home.openSettings()
        }
    ]

    // With a large font on a small screen the content scrolls.
    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.height + home.paddingSize * 6
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: home.paddingSize * 3
            y: home.paddingSize * 3
            width: flick.width - home.paddingSize * 6
            height: Math.max(implicitHeight, flick.height - home.paddingSize * 6)
            spacing: home.paddingSize * 2

            Label {
                Layout.fillWidth: true
                text: "Scan"
                color: "#444444"
                font.bold: true
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                rowSpacing: home.paddingSize * 2
                columnSpacing: home.paddingSize * 2

                ButtonSkin {
                    objectName: "cmd_paperOnePage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: home.SpinnerMaxSize * 1.6
                    vertical: true
                    iconPath: "Scan_Page.png"
                    text: "Paper page"
                    enabled: Quarvel.screenExists("PaperOnePageScan")
                    onClicked: home.openPaperOnePageScan()
                }
                ButtonSkin {
                    objectName: "cmd_paperMultiPage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: home.SpinnerMaxSize * 1.6
                    vertical: true
                    iconPath: "Scan_Multi.png"
                    text: "Many pages"
                    enabled: Quarvel.screenExists("PaperMultiPageScan")
                    onClicked: home.openPaperMultiPageScan()
                }
                ButtonSkin {
                    objectName: "cmd_photo"
                    Layout.fillWidth: true
                    Layout.columnSpan: 2
                    Layout.preferredHeight: home.SpinnerMaxSize
                    iconPath: "Scan_Photo.png"
                    text: "Photo"
                    enabled: Quarvel.screenExists("PhotoOnePageScan")
                    onClicked: home.openPhotoOnePageScan()
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: home.paddingSize
                text: "Library"
                color: "#444444"
                font.bold: true
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: home.paddingSize * 2

                ButtonSkin {
                    objectName: "cmd_documents"
                    Layout.fillWidth: true
                    Layout.preferredHeight: home.SpinnerMaxSize
                    iconPath: "Documents.png"
                    text: "Documents"
                    enabled: Quarvel.screenExists("Documents")
                    onClicked: home.openDocuments()
                }
                ButtonSkin {
                    objectName: "cmd_manage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: home.SpinnerMaxSize
                    iconPath: "Manage.png"
                    text: "Folders"
                    enabled: Quarvel.screenExists("Manage")
                    onClicked: home.openManage()
                }
            }

            Item { Layout.fillHeight: true }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: space.implicitHeight + home.paddingSize * 4
                radius: home.paddingSize * 1.5
                color: "#FFFFFF"
                border.color: "#E0E4E7"

                ColumnLayout {
                    id: space
                    anchors.fill: parent
                    anchors.margins: home.paddingSize * 2
                    spacing: home.paddingSize

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "lb_SpaceDocuments"
                            Layout.fillWidth: true
                            text: home.lb_SpaceDocuments
                            color: "#2B3640"
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "Used_lb_Progress"
                            text: home.Used_lb_Progress
                            color: "#00897B"
                            font.bold: true
                        }
                    }
                    ProgressBar {
                        objectName: "Used_ProgressBar"
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        value: home.Used_ProgressBar
                    }
                    Label {
                        objectName: "lb_Spaceavailable"
                        Layout.fillWidth: true
                        text: home.lb_Spaceavailable
                        color: "#666666"
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        objectName: "recognitionIndicator"
                        Layout.fillWidth: true
                        visible: Quarvel.recognition.busy
                        spacing: home.paddingSize
                        BusyIndicator {
                            running: parent.visible
                            padding: 0
                            Layout.preferredHeight: recognitionText.implicitHeight * 1.2
                            Layout.preferredWidth: Layout.preferredHeight
                        }
                        Label {
                            id: recognitionText
                            objectName: "lb_recognition"
                            Layout.fillWidth: true
                            text: Quarvel.recognition.progressText
                            color: "#666666"
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
