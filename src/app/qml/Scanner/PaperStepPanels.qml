// The paper screens' editing steps: PopCrop, PopHDR (magic filters) and PopSizePhoto (scale),
// stacked when more than one is shown (a new picture reopens the crop step while a later
// step's pop-up is still shown).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

Column {
    id: steps
    required property ScanScreen ctrl
    spacing: ctrl.paddingSize

    StepPanel {
        id: crop
        objectName: "PopCrop"
        shown: steps.ctrl.PopCrop
        padding: steps.ctrl.paddingSize

        StepList {
            objectName: "PopCrop_List"
            Layout.fillWidth: true
            Layout.preferredHeight: rowHeight * 4
            rowHeight: steps.ctrl.SpinnerMaxSize * 0.6
            entries: ["Top edge", "Bottom edge", "Right edge", "Left edge"]
            selectedIndex: steps.ctrl.PopCrop_List
            onChosen: (index) => steps.ctrl.cropEdgeChosen(index)
        }
        StepSlider {
            objectName: "PopCrop_Slider"
            Layout.fillWidth: true
            label: "Cut"
            from: 0
            to: 400
            stepSize: 1
            value: steps.ctrl.PopCrop_Slider
            onReleased: (v) => steps.ctrl.cropSliderReleased(v)
        }
        ButtonSkin {
            objectName: "cmd_CropDone"
            Layout.alignment: Qt.AlignRight
            iconPath: "Next.png"
            text: "Done"
            onClicked: steps.ctrl.SetCropFun()
        }
    }

    StepPanel {
        id: hdr
        objectName: "PopHDR"
        shown: steps.ctrl.PopHDR
        padding: steps.ctrl.paddingSize

        StepList {
            objectName: "PopHDR_List"
            Layout.fillWidth: true
            Layout.preferredHeight: rowHeight * 4
            rowHeight: steps.ctrl.SpinnerMaxSize * 0.6
            enabled: steps.ctrl.hdrControlsEnabled
            entries: ["Clean page", "Document", "Dark text", "Embossed", "Glow", "Contrast", "Brighten", "Negative", "Clean colour",
                "Clean B&W"]
            selectedIndex: steps.ctrl.PopHDR_List
            onChosen: (index) => steps.ctrl.magicChosen(index)
        }
        StepSlider {
            objectName: "PopHDR_Slider"
            Layout.fillWidth: true
            enabled: steps.ctrl.hdrControlsEnabled
            label: "Strength"
            from: 0
            to: 100
            stepSize: 1
            value: steps.ctrl.PopHDR_Slider
            onReleased: (v) => steps.ctrl.magicSliderReleased(v)
        }
        ButtonSkin {
            objectName: "cmd_HDROK"
            Layout.alignment: Qt.AlignRight
            enabled: steps.ctrl.hdrControlsEnabled
            iconPath: "Next.png"
            text: "OK"
            onClicked: steps.ctrl.cmd_HDROK()
        }
    }

    StepPanel {
        id: size
        objectName: "PopSizePhoto"
        shown: steps.ctrl.PopSizePhoto
        padding: steps.ctrl.paddingSize

        StepSlider {
            id: widthSlider
            objectName: "SizePhotoWSlider"
            Layout.fillWidth: true
            label: "Width %"
            from: steps.ctrl.sizeSliderMin
            to: steps.ctrl.SizePhotoWSliderMax
            stepSize: 0
            value: steps.ctrl.SizePhotoWSlider
            onReleased: (v) => steps.ctrl.sizeSlidersReleased(v, heightSlider.slider.value)
        }
        StepSlider {
            id: heightSlider
            objectName: "SizePhotoHSlider"
            Layout.fillWidth: true
            label: "Height %"
            from: steps.ctrl.sizeSliderMin
            to: steps.ctrl.SizePhotoHSliderMax
            stepSize: 0
            value: steps.ctrl.SizePhotoHSlider
            onReleased: (h) => steps.ctrl.sizeSlidersReleased(widthSlider.slider.value, h)
        }
        ButtonSkin {
            objectName: "cmd_SizeDone"
            Layout.alignment: Qt.AlignRight
            iconPath: "Next.png"
            text: "Done"
            onClicked: steps.ctrl.sizeDone()
        }
    }
}
