// The settings screen: the global font size with a live preview, whether the scan screens
// look for the page's edges in a picture, whether saved documents get their text and in
// which language, sharing and the web link.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    title: "Settings"

    About {
        id: about
        objectName: "About"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_back"
            iconPath: "Back.png"
            onClicked: about.BackBtn()
        }
    ]
    actionContent: [
        ActionBarButton {
            objectName: "cmd_close"
            text: "Close"
            onClicked: about.BackBtn()
        }
    ]

    // Large sizes on a small screen need more than one screenful: the content scrolls.
    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.height + about.paddingSize * 6
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: about.paddingSize * 3
            y: about.paddingSize * 3
            width: flick.width - about.paddingSize * 6
            height: Math.max(implicitHeight, flick.height - about.paddingSize * 6)
            spacing: about.paddingSize * 2

            Label {
                Layout.fillWidth: true
                text: "Font size"
                color: "#444444"
                font.bold: true
            }

            ListView {
                id: fontsizeList
                objectName: "FontsizeList"
                Layout.fillWidth: true
                Layout.preferredHeight: about.SpinnerMaxSize * 3
                clip: true
                currentIndex: about.selectedIndex
                highlightFollowsCurrentItem: true
                boundsBehavior: Flickable.StopAtBounds

                function indexOfSize(size: int): int {
                    for (let i = 0; i < model.count; ++i)
                        if (model.get(i).valID === size)
                            return i
                    return -1
                }

                // The first entry is a heading: Save never stores it.
                model: ListModel {
                    ListElement { valID: 0; label: "Choose a size" }
                    ListElement { valID: 14; label: "Small" }
                    ListElement { valID: 18; label: "Medium" }
                    ListElement { valID: 22; label: "Normal" }
                    ListElement { valID: 26; label: "Large" }
                    ListElement { valID: 32; label: "Larger" }
                    ListElement { valID: 38; label: "Extra large" }
                    ListElement { valID: 44; label: "Huge" }
                }
                delegate: ItemDelegate {
                    required property int index
                    required property int valID
                    required property string label
                    width: ListView.view.width
                    height: about.SpinnerMaxSize
                    text: valID > 0 ? label + "  (" + valID + ")" : label
                    font.bold: ListView.isCurrentItem
                    background: MySpinnerListRenderer {
                        selected: index === about.selectedIndex
                    }
                    onClicked: about.select(index, valID)
                }
            }

            Label {
                objectName: "lb_preview"
                Layout.fillWidth: true
                text: "The quick brown fox jumps over the lazy dog."
                wrapMode: Text.Wrap
                color: "#2B3640"
            }

            ButtonSkin {
                objectName: "cmd_save"
                Layout.fillWidth: true
                iconPath: "Save.png"
                text: "Save"
                onClicked: about.cmd_save()
            }

            Label {
                Layout.fillWidth: true
                text: "Scanning"
                color: "#444444"
                font.bold: true
            }

            // Stored at once; the scan screens read it for each new picture.
            SettingSwitch {
                objectName: "sw_detectPageEdges"
                Layout.fillWidth: true
                Layout.preferredHeight: about.SpinnerMaxSize
                rowHeight: about.SpinnerMaxSize
                text: "Detect page edges"
                checked: Quarvel.detectPageEdges
                onToggled: Quarvel.detectPageEdges = checked
            }

            // Stored at once: off stops the recognition; a new language holds for the
            // documents recognised from then on.
            SettingSwitch {
                objectName: "sw_recogniseText"
                Layout.fillWidth: true
                Layout.preferredHeight: about.SpinnerMaxSize
                rowHeight: about.SpinnerMaxSize
                text: "Recognise text"
                checked: Quarvel.recognition.enabled
                onToggled: Quarvel.recognition.enabled = checked
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: about.paddingSize * 2
                Label {
                    Layout.fillWidth: true
                    text: "Text language"
                    color: Quarvel.recognition.enabled ? "#2B3640" : "#90A4AE"
                    elide: Text.ElideRight
                }
                ComboBox {
                    objectName: "cb_language"
                    Layout.preferredWidth: content.width * 0.55
                    Layout.preferredHeight: about.SpinnerMaxSize
                    enabled: Quarvel.recognition.enabled && count > 0
                    model: Quarvel.recognition.languageLabels
                    currentIndex: Quarvel.recognition.languageIndex
                    onActivated: index => Quarvel.recognition.selectLanguage(index)
                }
            }

            Item { Layout.fillHeight: true }

            ButtonSkin {
                objectName: "cmd_share"
                Layout.fillWidth: true
                iconPath: "Share.png"
                text: "Recommend Quarvel"
                onClicked: about.Share(1)
            }
            ButtonSkin {
                objectName: "cmd_web"
                Layout.fillWidth: true
                iconPath: "Web.png"
                text: "More apps"
                onClicked: about.Share(2)
            }
        }
    }
}
