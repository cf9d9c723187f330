// The settings screen: the global font size with a live preview, whether the scan screens
// look for the page's edges in a picture, sharing and the web link.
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
            Switch {
                id: detectEdges
                objectName: "sw_detectPageEdges"
                Layout.fillWidth: true
                Layout.preferredHeight: about.SpinnerMaxSize
                text: "Detect page edges"
                leftPadding: 0
                checked: Quarvel.detectPageEdges
                onToggled: Quarvel.detectPageEdges = checked

                // The label on the left, a track and knob on the right sized for the device.
                contentItem: Label {
                    text: detectEdges.text
                    color: "#2B3640"
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    rightPadding: detectEdges.indicator.width + detectEdges.spacing
                }
                indicator: Rectangle {
                    objectName: "track"
                    implicitHeight: about.SpinnerMaxSize * 0.45
                    implicitWidth: implicitHeight * 2
                    x: detectEdges.width - width - detectEdges.rightPadding
                    y: (detectEdges.height - height) / 2
                    radius: height / 2
                    color: detectEdges.checked ? "#00897B" : "#B0BEC5"
                    Rectangle {
                        width: parent.height - 4
                        height: width
                        radius: width / 2
                        x: detectEdges.checked ? parent.width - width - 2 : 2
                        y: 2
                        color: "#FFFFFF"
                        border.color: "#90A4AE"
                    }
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
