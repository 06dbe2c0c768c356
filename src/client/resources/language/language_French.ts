<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Afficher les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Masquer les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Démarrer l'interphone</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Arrêter l'interphone</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Échec du démarrage de l'interphone</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Capture réussie</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Échec de la capture</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vidéo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Afficher les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Masquer les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Capture réussie</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Échec de la capture</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Flux</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Plaque</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Annuler l'agrandissement</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Contrôle PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Afficher les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Masquer les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Démarrer l'interphone</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Arrêter l'interphone</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Dissuasion en un clic</translation>
    </message>
</context>
</TS>
