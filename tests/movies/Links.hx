import flash.events.Event;
import flash.net.URLRequest;

/// A movie that follows links as sponsors' buttons do, one every second, in this order:
/// ssh://kelo.invalid/self into its own window ("_self"), http://127.0.0.1:9/self ("_self"),
/// https://kelo.invalid/top ("_top"), http://127.0.0.1:9/parent ("_parent"),
/// http://127.0.0.1:9/named (a window named "sponsor"), and a javascript: address ("_self")
/// that would log "kelo-test: javascript ran" if it ran.
class Links {
    static var links = [
        {url: "ssh://kelo.invalid/self", target: "_self"},
        {url: "http://127.0.0.1:9/self", target: "_self"},
        {url: "https://kelo.invalid/top", target: "_top"},
        {url: "http://127.0.0.1:9/parent", target: "_parent"},
        {url: "http://127.0.0.1:9/named", target: "sponsor"},
        {url: "javascript:console.log('kelo-test: javascript ran')", target: "_self"},
    ];

    static function main() {
        var root = flash.Lib.current;
        root.graphics.beginFill(0x336699);
        root.graphics.drawRect(0, 0, 100, 100);
        root.graphics.endFill();
        var frames = 0;
        var next = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            // A second apart: a link into the window that is still on its way would be
            // cancelled by the next one.
            if (++frames % 30 != 0 || next >= links.length) {
                return;
            }
            var link = links[next++];
            try {
                flash.Lib.getURL(new URLRequest(link.url), link.target);
            } catch (error:Dynamic) {
            }
        });
    }
}
