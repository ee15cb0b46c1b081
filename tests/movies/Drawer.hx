import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.Shape;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;

/// A movie that draws a shape into a picture of its own (BitmapData.draw) and shows the picture
/// over the whole stage: the left half red where the shape was drawn, the right half the picture's
/// own blue. It reports "drawer <left> <right>", the picture's pixels at the middle of each half
/// as six hex digits, as the movie itself reads them back; then "drawer mouse down" for every
/// press of the mouse button on the stage.
class Drawer {
    static function main() {
        var root = flash.Lib.current;
        var shape = new Shape();
        shape.graphics.beginFill(0xFF0000);
        shape.graphics.drawRect(0, 0, 50, 100);
        shape.graphics.endFill();
        var picture = new BitmapData(100, 100, false, 0x0000FF);
        picture.draw(shape);
        root.addChild(new Bitmap(picture));
        Report(Hex(picture.getPixel(25, 50)) + " " + Hex(picture.getPixel(75, 50)));
        root.stage.addEventListener(MouseEvent.MOUSE_DOWN, function(_) Report("mouse down"));
    }

    static function Hex(colour:Int):String {
        return StringTools.hex(colour, 6).toLowerCase();
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", "drawer " + what);
        }
    }
}
