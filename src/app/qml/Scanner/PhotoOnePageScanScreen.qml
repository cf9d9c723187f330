// The photo scan screen: HG_Photo with the placeholder picture or the canvas, the recipe
// list, the colour and save buttons. Behaviour lives in PhotoOnePageScan.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: scan.screenName

    PhotoOnePageScan {
        id: scan
        objectName: "PhotoOnePageScan"
        app: Quarvel
        screenData: page.screenData
    }

    navigationContent: [
        ActionBarButton {
            objectName: "BackBtn"
            iconPath: "Back.png"
            onClicked: scan.BackBtn()
        }
    ]
    titleContent: [
        StatusTitle {
            width: Math.min(implicitWidth, page.width - 2 * (Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56) - 4 * Quarvel.skinPaddingSize)
            text: scan.status_text
            textColor: scan.status_color
        }
    ]
    actionContent: [
        Item {
            implicitWidth: Quarvel.actionBarHeight > 0 ? Quarvel.actionBarHeight : 56
            implicitHeight: implicitWidth
            BusyIndicator {
                objectName: "myBusyIndicator"
                anchors.centerIn: parent
                width: parent.width * 0.7
                height: width
                running: scan.myBusyIndicator
                visible: scan.myBusyIndicator
                Material.accent: "#FFFFFF"
            }
        }
    ]

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.margins: scan.paddingSize * 2
        spacing: scan.paddingSize

        Item {
            objectName: "HG_Photo"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: scan.canvasAreaWidth
            Layout.preferredHeight: scan.canvasAreaHeight

            ItemDelegate {
                objectName: "PhotoIcon"
                visible: scan.PhotoIcon
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height) * 0.6
                height: width
                background: Rectangle { color: "#FFFFFF"; border.color: "#D0D6DA"; radius: width / 20 }
                contentItem: Image {
                    source: Quarvel.skinIcon("Scan_Photo.png")
                    fillMode: Image.PreserveAspectFit
                }
                onClicked: scan.FileOpenPop()
            }
            CanvasView {
                ctrl: scan
                visible: !scan.PhotoIcon
                anchors.fill: parent
            }
        }

        Item { Layout.fillHeight: true }
    }

    RowLayout {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: scan.paddingSize * 2
        spacing: scan.paddingSize
        ButtonSkin {
            objectName: "cmd_OpenPhoto"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Photo_Scanner.png"
            text: "Picture"
            onClicked: scan.FileOpenPop()
        }
        ButtonSkin {
            objectName: "cmd_Color"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Color.png"
            text: "Colour"
            onClicked: scan.ColorOpenPop()
        }
        ButtonSkin {
            objectName: "cmd_Save"
            Layout.fillWidth: true
            Layout.preferredHeight: scan.SpinnerMaxSize
            iconPath: "Save.png"
            text: "Save"
            enabled: scan.cmd_Save_enabled
            onClicked: scan.SaveCamera()
        }
    }

    // The pop-ups on the buttons, stacked when several are shown.
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: scan.paddingSize
        spacing: scan.paddingSize
        z: 10

        StepPanel {
            id: filters
            objectName: "PopHDR"
            shown: scan.PopHDR
            padding: scan.paddingSize

            ListView {
                id: recipeList
                objectName: "PopHDR_List"
                Layout.fillWidth: true
                Layout.preferredHeight: scan.SpinnerMaxSize * 1.6
                orientation: ListView.Horizontal
                clip: true
                spacing: scan.paddingSize / 2
                boundsBehavior: Flickable.StopAtBounds
                model: scan.recipes
                currentIndex: scan.recipeIndex
                delegate: PhotoFilterRenderer {
                    selected: index === scan.recipeIndex
                    onClicked: if (index !== scan.recipeIndex) scan.ListPopHDRCh(index)
                }
            }
            ButtonSkin {
                objectName: "cmd_PhotoDone"
                Layout.alignment: Qt.AlignRight
                iconPath: "Next.png"
                text: "Done"
                onClicked: scan.SetHDR()
            }
        }
        ColorPanel {
            ctrl: scan
        }
        AcquirePanel {
            ctrl: scan
        }
    }

    PictureDialogs {
        ctrl: scan
        anchors.fill: parent
    }
}
