// Draws the adverts of the local advert service: the smart banner and the medium rectangle.
import QtQuick
import QtQuick.Controls
import QuarvelApp

Item {
    id: layer
    objectName: "AdLayer"
    readonly property LocalAdService ads: Quarvel.localAds
    readonly property real scale: Math.max(1, Quarvel.dpi / 160)
    readonly property bool banner: ads !== null && ads.kind === AdService.SmartBanner
    visible: ads !== null && ads.adVisible

    function alignedX(w) {
        if (!ads) return 0
        if (ads.hAlign === AdService.Left) return ads.offsetX
        if (ads.hAlign === AdService.Right) return width - w + ads.offsetX
        return (width - w) / 2 + ads.offsetX
    }
    function alignedY(h) {
        if (!ads) return 0
        if (ads.vAlign === AdService.Top) return ads.offsetY
        if (ads.vAlign === AdService.Bottom) return height - h + ads.offsetY
        return (height - h) / 2 + ads.offsetY
    }

    Rectangle {
        id: advert
        objectName: layer.banner ? "adBanner" : "adMediumRectangle"
        // A smart banner spans the width, 50 or 90 density-independent pixels high; the
        // medium rectangle is 300 x 250.
        width: layer.banner ? layer.width : 300 * layer.scale
        height: layer.banner ? (layer.height / layer.scale > 720 ? 90 : 50) * layer.scale : 250 * layer.scale
        x: layer.alignedX(width)
        y: layer.alignedY(height)
        radius: layer.banner ? 0 : 6 * layer.scale
        gradient: Gradient {
            GradientStop { position: 0; color: "#26C6A6" }
            GradientStop { position: 1; color: "#00897B" }
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 16 * layer.scale
            spacing: 4 * layer.scale
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: layer.ads && layer.ads.received ? "Quarvel: scan, enhance, file." : "Advert"
                color: "white"
                font.family: Quarvel.DISCOTrue
                font.pixelSize: (layer.banner ? 16 : 22) * layer.scale
                elide: Text.ElideRight
            }
            Label {
                visible: !layer.banner
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Every page sharp and white, every document in its folder."
                color: "#E0F2F1"
                font.pixelSize: 13 * layer.scale
            }
        }
    }
}
