import flash.display.MovieClip;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;

/// A game that waits for its player, as many did behind a "click to play" button: a grey stage
/// with a dark button in the middle that stands still until a click or a key comes; then the game
/// starts, a green stage with a white square going across it, a step a frame.
class Waiter {
    static var root:MovieClip;

    static function main() {
        root = flash.Lib.current;
        Fill(0x999999);
        root.graphics.beginFill(0x333333);
        root.graphics.drawRect(30, 40, 40, 20);
        root.graphics.endFill();
        var started = false;
        var start = function(_) {
            if (started) {
                return;
            }
            started = true;
            var frame = 0;
            root.addEventListener(Event.ENTER_FRAME, function(_) {
                Fill(0x33AA33);
                root.graphics.beginFill(0xFFFFFF);
                root.graphics.drawRect((frame++ * 3) % 90, 45, 10, 10);
                root.graphics.endFill();
            });
        };
        root.stage.addEventListener(MouseEvent.MOUSE_DOWN, start);
        root.stage.addEventListener(KeyboardEvent.KEY_DOWN, start);
    }

    static function Fill(colour:Int) {
        root.graphics.clear();
        root.graphics.beginFill(colour);
        root.graphics.drawRect(0, 0, 100, 100);
        root.graphics.endFill();
    }
}
