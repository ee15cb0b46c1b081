import flash.display.MovieClip;
import flash.events.Event;

/// A game that opens on a loading screen, as portal games do: a dark blue stage with a white
/// bar that grows for 60 frames (2 seconds); then its title, a board of red and yellow squares that stands
/// still.
class Loading {
    static function main() {
        var root:MovieClip = flash.Lib.current;
        var title = false;
        var frame = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            if (title) {
                return;
            }
            var g = root.graphics;
            g.clear();
            // Frames, not the runtime's clock, which may have run for other movies before.
            var elapsed = frame++ * 1000 / 30;
            if (elapsed < 2000) {
                g.beginFill(0x102040);
                g.drawRect(0, 0, 100, 100);
                g.endFill();
                g.beginFill(0xFFFFFF);
                g.drawRect(10, 48, 80 * elapsed / 2000, 4);
                g.endFill();
                return;
            }
            title = true;
            for (y in 0...10) {
                for (x in 0...10) {
                    g.beginFill((x + y) % 2 == 0 ? 0xDD2222 : 0xEEDD22);
                    g.drawRect(x * 10, y * 10, 10, 10);
                    g.endFill();
                }
            }
        });
    }
}
