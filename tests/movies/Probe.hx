import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;

/// A movie that tells the page what happens to it: "probe <file> start", then
/// "probe <file> frame <n>" on every frame, "probe <file> key <code>" for every key pressed and
/// "probe <file> mouse down" for every press of the mouse button on the stage.
/// The file name tells two copies of this movie apart.
class Probe {
    static var file:String;
    static var frames = 0;

    static function main() {
        var root = flash.Lib.current;
        var url = root.loaderInfo.url;
        file = url.substr(url.lastIndexOf("/") + 1);
        root.graphics.beginFill(0x3366CC);
        root.graphics.drawRect(0, 0, 400, 300);
        root.graphics.endFill();
        Report("start");
        root.addEventListener(Event.ENTER_FRAME, function(_) Report("frame " + (++frames)));
        root.stage.addEventListener(KeyboardEvent.KEY_DOWN, function(event:KeyboardEvent) {
            Report("key " + event.keyCode);
        });
        root.stage.addEventListener(MouseEvent.MOUSE_DOWN, function(_) Report("mouse down"));
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", "probe " + file + " " + what);
        }
    }
}
