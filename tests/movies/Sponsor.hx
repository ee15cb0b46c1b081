import flash.display.Loader;
import flash.display.MovieClip;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.external.ExternalInterface;
import flash.net.URLLoader;
import flash.net.URLRequest;

/// A game that plays its sponsors' intros first, as portal games did: it loads each intro movie
/// from its sponsor's web address and waits until the intro has played to its last frame; only
/// once every intro has ended does the game itself start. Both sponsors are out of reach: one
/// refuses (a closed port of this machine), the other's name resolves to nothing. It also loads
/// its levels from the first sponsor's host, which must fail as a load of data does; built with
/// "-D levels=none", it does not.
///
/// It draws a grey stage, blue with a square going across once the game starts, and reports
/// through the page "sponsor intro <n> ended", "sponsor intro <n> is no clip" (the intro cannot be watched to its
/// end), "sponsor intro <n> failed", then "sponsor game starts"; and "sponsor levels failed" or
/// "sponsor levels loaded".
class Sponsor {
    static var root:MovieClip;
    static var intros = ["http://127.0.0.1:1/intro.swf", "http://kelo-sponsor.invalid/intro.swf"];
    static var playing = 0;
    // Kept here so that no loader is collected while it loads.
    static var loaders:Array<Dynamic> = [];

    static function main() {
        root = flash.Lib.current;
        Paint(0x999999);
        playing = intros.length;
        for (i in 0...intros.length) {
            PlayIntro(i + 1, intros[i]);
        }
        if (haxe.macro.Compiler.getDefine("levels") == "none") {
            return;
        }
        var levels = new URLLoader();
        loaders.push(levels);
        levels.addEventListener(Event.COMPLETE, function(_) Report("levels loaded"));
        levels.addEventListener(IOErrorEvent.IO_ERROR, function(_) Report("levels failed"));
        levels.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                                function(_) Report("levels failed"));
        levels.load(new URLRequest("http://127.0.0.1:1/levels.xml"));
    }

    static function Paint(colour:Int) {
        root.graphics.clear();
        root.graphics.beginFill(colour);
        root.graphics.drawRect(0, 0, 100, 100);
        root.graphics.endFill();
    }

    static function PlayIntro(number:Int, url:String) {
        var loader = new Loader();
        loaders.push(loader);
        root.addChild(loader);
        var info = loader.contentLoaderInfo;
        info.addEventListener(IOErrorEvent.IO_ERROR, function(_) Report("intro " + number + " failed"));
        info.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                              function(_) Report("intro " + number + " failed"));
        info.addEventListener(Event.COMPLETE, function(_) {
            if (!Std.isOfType(loader.content, MovieClip)) {
                Report("intro " + number + " is no clip");
                return;
            }
            var intro:MovieClip = cast loader.content;
            var watch = null;
            watch = function(_) {
                if (intro.currentFrame == intro.totalFrames) {
                    root.removeEventListener(Event.ENTER_FRAME, watch);
                    root.removeChild(loader);
                    Report("intro " + number + " ended");
                    if (--playing == 0) {
                        StartGame();
                    }
                }
            };
            root.addEventListener(Event.ENTER_FRAME, watch);
        });
        loader.load(new URLRequest(url));
    }

    // The game itself: a blue stage with a white square going across it, a step a frame.
    static function StartGame() {
        var frame = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            Paint(0x3366CC);
            root.graphics.beginFill(0xFFFFFF);
            root.graphics.drawRect((frame++ * 3) % 90, 45, 10, 10);
            root.graphics.endFill();
        });
        Report("game starts");
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", "sponsor " + what);
        }
    }
}
