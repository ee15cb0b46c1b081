import flash.display.Loader;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.external.ExternalInterface;
import flash.net.URLLoader;
import flash.net.URLRequest;

/// A movie that loads three files by address and shows what became of each: three bands side
/// by side, grey while loading, green once the file arrived, red when it failed; it also reports
/// "loads <what> loaded <first line>" or "loads <what> failed" through the page when it may.
///
/// Built as it is, it loads what a game of several files does: the text "levels.txt" (the
/// band on the left), the movie "second.swf" (in the middle) and the picture "picture.jpg" (on
/// the right), all by relative address. Built with "-D asks=page", it asks for the player page's
/// own files instead, as a movie could write their addresses: "setup.js" beside it,
/// "../../player/player.js" above it and "kelo://app/player/index.html"; every one must fail.
/// That build reads every file as text, so whatever arrives turns green.
class Loads {
    static inline var kWidth = 100;
    static inline var kGrey = 0x999999;
    static inline var kGreen = 0x00CC00;
    static inline var kRed = 0xCC0000;

    static var root:flash.display.MovieClip;
    static var loaders:Array<URLLoader> = [];

    static function main() {
        root = flash.Lib.current;
        var page = haxe.macro.Compiler.getDefine("asks") == "page";
        var asks = page ? [
            {what: "text", url: "setup.js", text: true},
            {what: "movie", url: "../../player/player.js", text: true},
            {what: "picture", url: "kelo://app/player/index.html", text: true},
        ] : [
            {what: "text", url: "levels.txt", text: true},
            {what: "movie", url: "second.swf", text: false},
            {what: "picture", url: "picture.jpg", text: false},
        ];
        for (i in 0...asks.length) {
            var band = new Sprite();
            band.x = i * kWidth;
            root.addChild(band);
            Paint(band, kGrey);
            Load(band, asks[i].what, asks[i].url, asks[i].text);
        }
    }

    /// A band of the stage's full height and more: whatever the player's scaling shows of the
    /// stage's rows, a column of the band is one colour.
    static function Paint(band:Sprite, colour:Int) {
        band.graphics.clear();
        band.graphics.beginFill(colour);
        band.graphics.drawRect(0, -1000, kWidth, 2100);
        band.graphics.endFill();
    }

    static function Load(band:Sprite, what:String, url:String, text:Bool) {
        var loaded = function(firstLine:String) {
            Paint(band, kGreen);
            Report("loads " + what + " loaded " + firstLine);
        };
        var failed = function(_) {
            Paint(band, kRed);
            Report("loads " + what + " failed");
        };
        try {
            if (text) {
                var loader = new URLLoader();
                loaders.push(loader);
                loader.addEventListener(Event.COMPLETE, function(_) {
                    var data:String = loader.data;
                    loaded(data.split("\n")[0]);
                });
                loader.addEventListener(IOErrorEvent.IO_ERROR, failed);
                loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, failed);
                loader.load(new URLRequest(url));
            } else {
                // Loaded into the movie as a game does, but not shown: the bands are the
                // movie's whole picture.
                var loader = new Loader();
                loader.visible = false;
                root.addChild(loader);
                var info = loader.contentLoaderInfo;
                info.addEventListener(Event.COMPLETE, function(_) loaded(info.contentType));
                info.addEventListener(IOErrorEvent.IO_ERROR, failed);
                info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, failed);
                loader.load(new URLRequest(url));
            }
        } catch (error:Dynamic) {
            failed(null);
        }
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            try {
                ExternalInterface.call("console.log", what);
            } catch (error:Dynamic) {
            }
        }
    }
}
